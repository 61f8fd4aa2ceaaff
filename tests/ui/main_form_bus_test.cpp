/*
 * Drives the main window's bus connection the way a user would: a scripted dialog player picks TCP
 * or serial and types the values, the Connect and Disconnect actions are triggered, and the checks
 * read the connection label, the logging tab, the status bar and the scripted message boxes. Each
 * fixture test gets its own embedded simulator as the TCP relay, and one test starts a separate
 * simulator process for a serial pseudo-terminal; resetting either makes the connection drop. The
 * bus error window is attached where a test needs it and detached again before its local object is
 * destroyed. Two demo tests build a whole desktop from options and check where a demo saves, which
 * relay its dialog offers and that it leaves no files behind.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTcpServer>

#include "bus/interface_ports.h"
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

// Expected text of the single error box a failed connection attempt shows; compared whole, line
// break included.
const QString kCouldNotConnect = QStringLiteral(
    "Could not connect. Make sure the port exists\nand is not occupied by another application.");
// Expected status bar text after a connection drops without the user asking for it.
const QString kLost = QStringLiteral("Connection to the bus interface was lost.");

// A loopback port where nothing listens.
int ClosedPort() {
    // Listening with no port given makes the system pick a free ephemeral port. The server is
    // destroyed on return, which closes that port again, so a connection to the returned number
    // finds no listener.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// Plays the connection dialog as a user would: picks the method and types the values.
std::function<int(QDialog&)> Choose(bool tcp, const QString& portOrHost, int tcpPort = 8445) {
    // Captures by value so the host, port and method stay valid after Choose returns, when the
    // scripted messages object later plays the lambda.
    return [=](QDialog& dialog) {
        // Clicking the radio button, rather than setting it, lets whatever the dialog does on that
        // choice run first.
        QTest::mouseClick(dialog.findChild<QRadioButton*>(tcp ? "chkTcp" : "chkCable"),
                          Qt::LeftButton);
        if (tcp) {
            auto* host = dialog.findChild<QLineEdit*>("txtTcpHost");
            // Clearing first matters: keyClicks appends, so any host the dialog prefills would
            // otherwise end up before the typed one.
            host->clear();
            QTest::keyClicks(host, portOrHost);
            auto* port = dialog.findChild<QLineEdit*>("txtTcpPort");
            port->clear();
            QTest::keyClicks(port, QString::number(tcpPort));
        } else {
            auto* port = dialog.findChild<QComboBox*>("cbPort");
            // The serial port combo is editable; emptying its edit text stops a prefilled port
            // name from being joined to the typed one.
            port->setEditText(QString());
            QTest::keyClicks(port, portOrHost);
        }
        // After accept, result() is QDialog::Accepted, which is what the caller of the played
        // dialog receives.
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
        // The loss is reported asynchronously, so this polls for up to 10 seconds until any status
        // message appears, and only then compares its text.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !form->statusBar()->currentMessage().isEmpty(); }, 10000));
        EXPECT_EQ(form->statusBar()->currentMessage(), kLost);
        EXPECT_FALSE(form->Project().Connected());
        EXPECT_EQ(Connected(), QStringLiteral("Working offline"));
        // No message box may appear at all for a loss; on failure the streamed texts show which
        // boxes were raised.
        EXPECT_TRUE(messages.Calls().empty()) << messages.Texts().toStdString();
    }
    MainFormBusTest() {
        // Reporting no ports keeps detection of real serial interfaces on the test machine out of
        // every test.
        Bus().Ports = [] { return std::vector<TPortDescription>{}; };
        form->show();
        form->OpenProjectFile(Copy("project_basic.kdp", QStringLiteral("house.kdp")));
    }
    // Clears the modified mark so tearing down the window meets no unsaved changes and asks no
    // save question.
    ~MainFormBusTest() override { form->Project().SetModified(false); }

    QString Connected() const { return Bus().ConnectedLabel().text(); }
    bool LoggingVisible() const {
        // The logging page stays in the workspace and is only hidden, so visibility of its tab is
        // what shows whether it is offered.
        return form->Workspace().isTabVisible(form->Workspace().indexOf(&Bus().LoggingPage()));
    }
    void ConnectTcp(int port) {
        // The dialog play is queued before the action is triggered, because Connect opens the
        // dialog during the trigger.
        messages.PlayDialog(Choose(true, QStringLiteral("127.0.0.1"), port));
        Trigger("actConnect");
    }
    // Started with an empty argument; its Port() is the TCP port the tests connect to, and
    // sim.reset() stops it, which is how a relay going away is produced.
    std::unique_ptr<TEmbeddedSimulator> sim = TEmbeddedSimulator::Start(QString());
};

TEST_F(MainFormBusTest, ConnectAndDisconnectOverTcp) {
    EXPECT_EQ(Connected(), QStringLiteral("Working offline"));
    EXPECT_FALSE(LoggingVisible());
    ConnectTcp(sim->Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Project().Connected(); }, 10000));
    EXPECT_EQ(Connected(), QStringLiteral("127.0.0.1 (%1)").arg(sim->Port()));
    EXPECT_TRUE(LoggingVisible());
    // Passes when Connect is either disabled or hidden, so the window may use either way to
    // withdraw it while connected.
    EXPECT_FALSE(Enabled("actConnect") && form->Commands().Action("actConnect")->isVisible());
    EXPECT_TRUE(form->Commands().Action("actDisconnect")->isVisible());
    const TPacketMonitor& monitor = Bus().LoggingPage().Monitor();
    // Column 2 of the packet monitor holds the packet name; the first packet logged after
    // connecting is the interface status report.
    ASSERT_GE(monitor.model()->rowCount(), 1);
    EXPECT_EQ(monitor.model()->index(0, 2).data().toString(), QStringLiteral("kcInterfaceStatus"));

    Trigger("actDisconnect");
    EXPECT_FALSE(form->Project().Connected());
    EXPECT_EQ(Connected(), QStringLiteral("Working offline"));
    EXPECT_FALSE(LoggingVisible());
    // A disconnect the user asked for leaves the status bar empty, unlike the loss checked by
    // ExpectLossReported.
    EXPECT_TRUE(form->statusBar()->currentMessage().isEmpty());  // asked for: nothing lost
    EXPECT_TRUE(messages.Calls().empty()) << messages.Texts().toStdString();
}

TEST_F(MainFormBusTest, FailedConnectionsGiveOneBoxAndStayOffline) {
    // Three ways to fail: a loopback port with nothing listening, a port above the TCP maximum of
    // 65535, and a serial device path that does not exist.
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
        // Clearing between cases keeps the count of exactly one box per case; each case queues its
        // own Ok for the error box.
        messages.Clear();
        messages.Answer(QMessageBox::Ok);
        messages.PlayDialog(Choose(c.tcp, c.port, c.tcpPort));
        Trigger("actConnect");
        // Only an attempt still in progress after the trigger shows the connecting label and a
        // disabled Connect; an attempt that failed at once has Connecting false and skips these
        // checks.
        if (Bus().Connecting()) {  // a network attempt under way
            EXPECT_EQ(Connected(),
                      QStringLiteral("Connecting to 127.0.0.1 (%1)...").arg(c.tcpPort));
            EXPECT_FALSE(Enabled("actConnect"));
        }
        // Waits for the attempt to end within the bus's own connect timeout plus a 5 second
        // margin.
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

// Stopping the embedded simulator while connected must end in the status bar report, not an error
// box.
TEST_F(MainFormBusTest, ARelayThatGoesAwayIsReportedInTheStatusBar) {
    ConnectTcp(sim->Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Project().Connected(); }, 10000));
    sim.reset();
    ExpectLossReported();
}

TEST_F(MainFormBusTest, ALostSerialConnectionIsReportedInTheStatusBar) {
    // A simulator process in demo mode whose pseudo-terminal path serves as the serial port typed
    // into the dialog.
    auto serialSim = std::make_unique<test::SimProcess>(QStringList{"--demo"}, true);
    ASSERT_TRUE(serialSim->Started());
    messages.PlayDialog(Choose(false, serialSim->Pty()));
    Trigger("actConnect");
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Project().Connected(); }, 10000));
    // A device path keeps its case where port names are case-sensitive.
    EXPECT_EQ(Connected(),
              QStringLiteral("Port %1").arg(PortNamesIgnoreCase() ? serialSim->Pty().toUpper()
                                                                  : serialSim->Pty()));

    // Ending the process closes its pseudo-terminal, which the connection sees as a lost port.
    serialSim.reset();
    // The port may read as closed a moment before its loss is reported.
    ExpectLossReported();
}

TEST_F(MainFormBusTest, TheBusErrorWindowFollowsTheInterfaceReports) {
    // Parented to the main form but owned by this scope; it must be detached before the scope
    // ends.
    TBusErrorForm errorWindow(form.get());
    Bus().SetBusErrorForm(&errorWindow);
    ConnectTcp(sim->Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Project().Connected(); }, 10000));
    // Each step sends one line to the simulator and names the flags and window visibility expected
    // after it. Traced: "buffer full" shows the window, "buffer ready" hides it, "bus off" shows
    // it, "buffer ready" while the bus is off keeps it shown, and "bus active" hides it again.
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
        // Both flags must match before the window is checked, because the report arrives
        // asynchronously over the connection.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return form->Project().BusActive() == step.busActive &&
                       form->Project().BufferFull() == step.bufferFull;
            },
            10000));
        // Lets the show or hide triggered by the report be processed before visibility is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(errorWindow.isVisible(), step.shown);
    }
    // Forces the status panels to refresh now instead of waiting for the periodic update.
    form->Commands().UpdateNow();
    EXPECT_EQ(form->findChild<QLabel*>("pnlBusState")->text(), QStringLiteral("Bus Active"));
    EXPECT_EQ(form->findChild<QLabel*>("pnlBufferState")->text(), QStringLiteral("Receive Ready"));
    // Detached so the bus feature holds no pointer to the window once the local object is
    // destroyed.
    Bus().SetBusErrorForm(nullptr);
}

// A disconnect forgets what the interface said: the panels empty and the error window goes.
// The next connection shows the state its own interface reports, and its dialog offers the
// relay connected to last.
TEST_F(MainFormBusTest, ADisconnectForgetsTheBusStateAndTheDialogOffersTheLastRelay) {
    TBusErrorForm errorWindow(form.get());
    Bus().SetBusErrorForm(&errorWindow);
    // Joins both panel texts with a bar, refreshing first; "|" means both panels are empty.
    const auto panels = [&] {
        form->Commands().UpdateNow();
        return form->findChild<QLabel*>("pnlBusState")->text() + QLatin1Char('|') +
               form->findChild<QLabel*>("pnlBufferState")->text();
    };
    const QString healthy = QStringLiteral("Bus Active|Receive Ready");
    // Offline, and again right after connecting, nothing has been reported, so both panels stay
    // empty rather than showing a default state.
    EXPECT_EQ(panels(), QStringLiteral("|")) << "offline, nothing is known";
    ConnectTcp(sim->Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Project().Connected(); }, 10000));
    EXPECT_EQ(panels(), QStringLiteral("|")) << "the interface has not reported yet";
    sim->Execute(QStringLiteral("buffer ready"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panels() == healthy; }, 10000))
        << panels().toStdString();
    sim->Execute(QStringLiteral("bus off"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panels() == "Bus Off|Receive Ready"; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(errorWindow.isVisible());

    Trigger("actDisconnect");
    EXPECT_EQ(panels(), QStringLiteral("|"));
    EXPECT_FALSE(errorWindow.isVisible());

    // A second simulator listening on its own port, so the next connection can go to a different
    // relay from the one offered.
    auto other = TEmbeddedSimulator::Start(QString());
    QString offered;
    // Records what the dialog offers before changing it, then picks the new relay through the
    // usual dialog player.
    messages.PlayDialog([&](QDialog& dialog) {
        offered = dialog.findChild<QLineEdit*>("txtTcpHost")->text() + QLatin1Char(':') +
                  dialog.findChild<QLineEdit*>("txtTcpPort")->text();
        return Choose(true, QStringLiteral("127.0.0.1"), other->Port())(dialog);
    });
    Trigger("actConnect");
    // The offered host and port are those of the first relay, the last one connected to, even
    // though that connection was ended.
    EXPECT_EQ(offered, QStringLiteral("127.0.0.1:%1").arg(sim->Port()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Project().Connected(); }, 10000));
    EXPECT_EQ(panels(), QStringLiteral("|"));
    // Its interface reports the buffer alone: the bus is not taken as off from the last one.
    other->Execute(QStringLiteral("buffer ready"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panels() == healthy; }, 10000))
        << panels().toStdString();
    EXPECT_FALSE(errorWindow.isVisible());
    EXPECT_TRUE(messages.Calls().empty()) << messages.Texts().toStdString();
    Bus().SetBusErrorForm(nullptr);
}

// Nothing of a demo is saved into its temporary folder: Save asks where, starting in the user's
// documents, and the recent list never names that folder. After a disconnect the connection
// dialog offers the demo's own relay.
TEST(DesktopDemo, SaveAsksWhereAndTheDemoRelayIsOfferedAgain) {
    test::TScriptedMessages messages;
    QTemporaryDir dir;
    TDesktopOptions options;
    options.demo = true;
    options.settingsFile = dir.filePath(QStringLiteral("given.ini"));
    TDesktop desktop(options);
    TMainForm& form = desktop.MainForm();
    // The demo shows an auto-write warning once it connects; this queues its answer, and the wait
    // below runs until that answer is used.
    messages.Answer(QMessageBox::Ok);  // the auto-write warning
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages.Exhausted(); }, 10000));
    messages.Clear();
    // A demo project is not entered into the recent list.
    EXPECT_EQ(form.History().Count(), 0);

    const QString chosen = dir.filePath(QStringLiteral("mine.kdp"));
    messages.AnswerFile(chosen);
    form.Commands().Trigger(QStringLiteral("actSaveProject"));
    ASSERT_EQ(messages.FileRequests().size(), 1u);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The save dialog starts in the documents folder when that exists as a folder, otherwise in
    // the home folder.
    EXPECT_EQ(messages.FileRequests()[0].folder,
              QFileInfo(documents).isDir() ? documents : QDir::homePath());
    EXPECT_EQ(form.Project().FileName(), chosen);
    EXPECT_TRUE(QFile::exists(chosen));
    // A second save goes to the chosen file without a new file request, which the count of one
    // checks.
    form.Commands().Trigger(QStringLiteral("actSaveProject"));
    EXPECT_EQ(messages.FileRequests().size(), 1u) << "saved where the user chose, without asking";

    form.Commands().Trigger(QStringLiteral("actDisconnect"));
    QString offered;
    messages.PlayDialog([&](QDialog& dialog) {
        offered = dialog.findChild<QLineEdit*>("txtTcpHost")->text() + QLatin1Char(':') +
                  dialog.findChild<QLineEdit*>("txtTcpPort")->text();
        // Rejecting the dialog only ends the play; the offered values were already read.
        return int(QDialog::Rejected);
    });
    form.Commands().Trigger(QStringLiteral("actConnect"));
    // After the disconnect the dialog still offers the relay of the desktop's own simulator.
    EXPECT_EQ(offered, QStringLiteral("127.0.0.1:%1").arg(desktop.Simulator()->Port()));
    EXPECT_TRUE(messages.Calls().empty()) << messages.Texts().toStdString();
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
        // The demo connects by itself to its embedded simulator; no connection dialog is played.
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
    // The demo's temporary folder is removed together with the desktop.
    EXPECT_FALSE(QDir(demoFolder).exists());
    // Nothing the user changed: nothing was written, not even the given settings file.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty())
        << QDir(dir.path()).entryList(QDir::Files).join(' ').toStdString();
    // The user's own settings (where the test main points them) stay untouched.
    const QDir home = QFileInfo(test::TestSettingsFile()).dir();
    // The folder of the test settings file, where the test main points the user's settings, must
    // hold nothing at all.
    EXPECT_TRUE(home.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
        << home.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    EXPECT_TRUE(messages.Calls().empty()) << messages.Texts().toStdString();
}

}  // namespace
}  // namespace kalmor
