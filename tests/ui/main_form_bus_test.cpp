#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStatusBar>
#include <QTcpServer>

#include "bus/tcp_bus.h"
#include "sim/embedded.h"
#include "support/cli_process.h"
#include "support/test_module.h"
#include "ui/bus/bus_error_form.h"
#include "ui/bus/logging_page.h"
#include "ui/bus/packet_monitor.h"
#include "ui/frame/desktop.h"
#include "ui/main_form_fixture.h"

namespace kalmor {
namespace {

using test::MainFormTest;

const QString kCouldNotConnect = QStringLiteral(
    "Could not connect. Make sure the port exists\nand is not occupied by another application.");
const QString kLost = QStringLiteral("Connection to the bus interface was lost.");

// A loopback port where nothing listens.
int ClosedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// Plays the connection dialog as a user would: picks the method and types the values.
std::function<int(QDialog&)> Choose(bool tcp, const QString& portOrHost, int tcpPort = 8445) {
    return [=](QDialog& dialog) {
        QTest::mouseClick(dialog.findChild<QRadioButton*>(tcp ? "chkTcp" : "chkCable"),
                          Qt::LeftButton);
        if (tcp) {
            auto* host = dialog.findChild<QLineEdit*>("txtTcpHost");
            host->clear();
            QTest::keyClicks(host, portOrHost);
            auto* port = dialog.findChild<QLineEdit*>("txtTcpPort");
            port->clear();
            QTest::keyClicks(port, QString::number(tcpPort));
        } else {
            auto* port = dialog.findChild<QComboBox*>("cbPort");
            port->setEditText(QString());
            QTest::keyClicks(port, portOrHost);
        }
        dialog.accept();
        return dialog.result();
    };
}

// A window with an open project, no bus interfaces on the system, and the demo installation
// inside the test.
class MainFormBusTest : public MainFormTest {
protected:
    // The loss shows in the status bar, the window is offline, and no box was shown.
    void ExpectLossReported() {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !form->statusBar()->currentMessage().isEmpty(); }, 10000));
        EXPECT_EQ(form->statusBar()->currentMessage(), kLost);
        EXPECT_FALSE(form->Project().Connected());
        EXPECT_EQ(Connected(), QStringLiteral("Working offline"));
        EXPECT_TRUE(messages.Calls().empty()) << messages.Texts().toStdString();
    }
    MainFormBusTest() {
        Bus().Ports = [] { return std::vector<TPortDescription>{}; };
        form->show();
        form->OpenProjectFile(Copy("project_basic.kdp", QStringLiteral("house.kdp")));
    }
    ~MainFormBusTest() override { form->Project().SetModified(false); }

    QString Connected() const { return Bus().ConnectedLabel().text(); }
    bool LoggingVisible() const {
        return form->Workspace().isTabVisible(form->Workspace().indexOf(&Bus().LoggingPage()));
    }
    void ConnectTcp(int port) {
        messages.PlayDialog(Choose(true, QStringLiteral("127.0.0.1"), port));
        Trigger("actConnect");
    }
    std::unique_ptr<TEmbeddedSimulator> sim = TEmbeddedSimulator::Start(QString());
};

TEST_F(MainFormBusTest, ConnectAndDisconnectOverTcp) {
    EXPECT_EQ(Connected(), QStringLiteral("Working offline"));
    EXPECT_FALSE(LoggingVisible());
    ConnectTcp(sim->Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Project().Connected(); }, 10000));
    EXPECT_EQ(Connected(), QStringLiteral("127.0.0.1 (%1)").arg(sim->Port()));
    EXPECT_TRUE(LoggingVisible());
    EXPECT_FALSE(Enabled("actConnect") && form->Commands().Action("actConnect")->isVisible());
    EXPECT_TRUE(form->Commands().Action("actDisconnect")->isVisible());
    const TPacketMonitor& monitor = Bus().LoggingPage().Monitor();
    ASSERT_GE(monitor.model()->rowCount(), 1);
    EXPECT_EQ(monitor.model()->index(0, 2).data().toString(), QStringLiteral("kcInterfaceStatus"));

    Trigger("actDisconnect");
    EXPECT_FALSE(form->Project().Connected());
    EXPECT_EQ(Connected(), QStringLiteral("Working offline"));
    EXPECT_FALSE(LoggingVisible());
    EXPECT_TRUE(form->statusBar()->currentMessage().isEmpty());  // asked for: nothing lost
    EXPECT_TRUE(messages.Calls().empty()) << messages.Texts().toStdString();
}

TEST_F(MainFormBusTest, FailedConnectionsGiveOneBoxAndStayOffline) {
    const struct {
        const char* name;
        bool tcp;
        QString port;
        int tcpPort;
    } cases[] = {
        {"nothing listens", true, QStringLiteral("127.0.0.1"), ClosedPort()},
        {"port out of range", true, QStringLiteral("127.0.0.1"), 99999},
        {"no such serial port", false, QStringLiteral("/dev/ttyNOSUCHPORT"), 8445},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.Clear();
        messages.Answer(QMessageBox::Ok);
        messages.PlayDialog(Choose(c.tcp, c.port, c.tcpPort));
        Trigger("actConnect");
        if (Bus().Connecting()) {  // a network attempt under way
            EXPECT_EQ(Connected(),
                      QStringLiteral("Connecting to 127.0.0.1 (%1)...").arg(c.tcpPort));
            EXPECT_FALSE(Enabled("actConnect"));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Bus().Connecting(); },
                                    TTcpBus::kConnectTimeoutMs + 5000));
        QTest::qWait(50);  // a second report would come now
        ASSERT_EQ(messages.Calls().size(), 1u) << messages.Texts().toStdString();
        EXPECT_EQ(messages.Calls()[0].text, kCouldNotConnect);
        EXPECT_EQ(messages.Calls()[0].style, TMessageStyle::msError);
        EXPECT_FALSE(form->Project().Connected());
        EXPECT_EQ(Connected(), QStringLiteral("Working offline"));
        EXPECT_FALSE(LoggingVisible());
        EXPECT_TRUE(Enabled("actConnect"));
    }
}

TEST_F(MainFormBusTest, ARelayThatGoesAwayIsReportedInTheStatusBar) {
    ConnectTcp(sim->Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Project().Connected(); }, 10000));
    sim.reset();
    ExpectLossReported();
}

TEST_F(MainFormBusTest, ALostSerialConnectionIsReportedInTheStatusBar) {
    auto serialSim = std::make_unique<test::SimProcess>(QStringList{"--demo"}, true);
    ASSERT_TRUE(serialSim->Started());
    messages.PlayDialog(Choose(false, serialSim->Pty()));
    Trigger("actConnect");
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Project().Connected(); }, 10000));
    EXPECT_EQ(Connected(), QStringLiteral("Port %1").arg(serialSim->Pty().toUpper()));

    serialSim.reset();
    // The port may read as closed a moment before its loss is reported.
    ExpectLossReported();
}

TEST_F(MainFormBusTest, TheBusErrorWindowFollowsTheInterfaceReports) {
    TBusErrorForm errorWindow(form.get());
    Bus().SetBusErrorForm(&errorWindow);
    ConnectTcp(sim->Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Project().Connected(); }, 10000));
    const struct {
        const char* line;
        bool busActive;
        bool bufferFull;
        bool shown;
    } steps[] = {
        {"buffer full", true, true, true},  {"buffer ready", true, false, false},
        {"bus off", false, false, true},    {"buffer ready", false, false, true},
        {"bus active", true, false, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.line);
        sim->Execute(QString::fromLatin1(step.line));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return form->Project().BusActive() == step.busActive &&
                       form->Project().BufferFull() == step.bufferFull;
            },
            10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(errorWindow.isVisible(), step.shown);
    }
    form->Commands().UpdateNow();
    EXPECT_EQ(form->findChild<QLabel*>("pnlBusState")->text(), QStringLiteral("Bus Active"));
    EXPECT_EQ(form->findChild<QLabel*>("pnlBufferState")->text(), QStringLiteral("Receive Ready"));
    Bus().SetBusErrorForm(nullptr);
}

TEST(DesktopDemo, StartsConnectedWithAProjectAndLeavesNothingBehind) {
    test::TScriptedMessages messages;
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("given.ini"));
    QString demoFolder;
    {
        TDesktopOptions options;
        options.demo = true;
        options.settingsFile = settings;
        TDesktop desktop(options);
        demoFolder = desktop.DemoFolder();
        ASSERT_TRUE(QDir(demoFolder).exists());
        TMainForm& form = desktop.MainForm();
        EXPECT_TRUE(form.Project().IsOpen());
        EXPECT_EQ(form.Project().Name(), QStringLiteral("Demo"));
        // Auto-write is on in new settings, so the user is told once the demo is connected.
        messages.Answer(QMessageBox::Ok);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.Project().Connected(); }, 10000));
        EXPECT_EQ(form.Feature<TBusFeature>()->ConnectedLabel().text(),
                  QStringLiteral("127.0.0.1 (%1)").arg(desktop.Simulator()->Port()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return messages.Exhausted(); }, 10000));
        ASSERT_EQ(messages.Calls().size(), 1u);
        EXPECT_EQ(messages.Calls()[0].style, TMessageStyle::msWarning);
        EXPECT_EQ(messages.Calls()[0].text,
                  QStringLiteral("Auto-write is enabled. Changes made while connected will be\n"
                                 "automatically written to your modules."));
        messages.Clear();
    }
    EXPECT_FALSE(QDir(demoFolder).exists());
    EXPECT_TRUE(QFile::exists(settings));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"given.ini"});
    // The user's own settings (where the test main points them) stay untouched.
    const QDir home = QFileInfo(test::TestSettingsFile()).dir();
    EXPECT_TRUE(home.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
        << home.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    EXPECT_TRUE(messages.Calls().empty()) << messages.Texts().toStdString();
}

}  // namespace
}  // namespace kalmor
