/*
 * Checks the task dialog base and the scan progress dialog built on it. A task dialog runs Execute
 * once, from the event loop after its first show, and holds a wait cursor for as long as it is
 * running. The scan tests use a recording bus that holds every request until the test releases it,
 * so the progress text can be read address by address, and GraceTick stands in for the
 * quiet-period timer. The last test scans over a serial port connected to a simulator process, to
 * check that a stopped scan sends nothing more.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "bus/command_names.h"
#include "bus/serial_bus.h"
#include "project/project.h"
#include "support/cli_process.h"
#include "support/test_module.h"
#include "ui/gui_support.h"
#include "ui/transfer/scan_progress_dialog.h"
#include "ui/transfer/task_dialog.h"

namespace kalmor {
namespace {

// A task that only counts its runs and, when asked, keeps running.
class CountingTask : public TTaskDialog {
public:
    // Times Execute has run; whether the window was visible then; whether Execute leaves the task
    // running.
    int runs = 0;
    bool visibleAtRun = false;
    bool keepRunning = false;

protected:
    void Execute() override {
        ++runs;
        visibleAtRun = isVisible();
        // False ends the task at once; true keeps it running so the test can end it in other ways.
        SetRunning(keepRunning);
    }
};

TEST(TaskDialog, ExecuteRunsOnceFromTheEventLoopAfterTheWindowIsShown) {
    CountingTask task;
    // Before show, the event loop has nothing that would start the task.
    QCoreApplication::processEvents();
    EXPECT_EQ(task.runs, 0) << "not before the window is shown";
    task.show();
    EXPECT_EQ(task.runs, 0) << "not inside show: the window must paint first";
    QCoreApplication::processEvents();
    EXPECT_EQ(task.runs, 1);
    EXPECT_TRUE(task.visibleAtRun);
    task.hide();
    task.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(task.runs, 1) << "a second show runs nothing";
}

// Four ways to end a running task; each one must leave no override cursor behind.
TEST(TaskDialog, TheWaitCursorGoesWithTheWindowWhateverEndsIt) {
    const struct {
        const char* how;
        std::function<void(std::unique_ptr<CountingTask>&)> end;
    } cases[] = {
        {"accepted", [](auto& task) { task->accept(); }},
        {"rejected", [](auto& task) { task->reject(); }},
        {"Esc", [](auto& task) { QTest::keyClick(task.get(), Qt::Key_Escape); }},
        {"destroyed while running", [](auto& task) { task.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        auto task = std::make_unique<CountingTask>();
        task->keepRunning = true;
        task->show();
        QApplication::setActiveWindow(task.get());
        QCoreApplication::processEvents();
        ASSERT_TRUE(task->Running());
        // While the task runs, the override cursor is the wait cursor.
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        c.end(task);
        QCoreApplication::processEvents();
        // The override stack is empty again, including after the task is destroyed mid-run.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

// A project on a transport that holds every request until the test writes it.
class ScanDialogTest : public ::testing::Test {
protected:
    ScanDialogTest() {
        // Requests collect in bus.held until ReleaseHeld writes them.
        bus.holdCallbacks = true;
        project.SetBus(&bus);
        // Records every address the project's own OnScan reports, which shows the dialog listens
        // without replacing this handler.
        project.OnScan = [this](TKalmor*, int address) { projectHeard.push_back(address); };
    }
    // Detaches the bus in the destructor body, before any member is destroyed.
    ~ScanDialogTest() override { project.SetBus(nullptr); }

    // Shows the window and lets its task start, as the modal loop would.
    void Show(TScanProgressDialog& dialog) {
        dialog.show();
        QCoreApplication::processEvents();
    }
    QString Message(const TScanProgressDialog& dialog) const {
        return dialog.findChild<QLabel*>("lblMessage")->text();
    }
    // Runs the waiting timer until the window closes; the time it took.
    int TicksUntilClosed(TScanProgressDialog& dialog, int limit = 1000) {
        int ticks = 0;
        // The limit of 1000 ticks ends the loop if the window never closes.
        while (dialog.isVisible() && ticks < limit) {
            dialog.GraceTick();
            ++ticks;
        }
        // Ticks times kTickMs gives the elapsed milliseconds.
        return ticks * TScanWatch::kTickMs;
    }

    test::TScriptedMessages messages;
    test::TRecordingBus bus;
    TProject project;
    std::vector<int> projectHeard;
};

TEST_F(ScanDialogTest, ShowsEachAddressAsItIsWrittenAndWaitsAQuietSecondForAnswers) {
    TScanProgressDialog dialog(project);
    Show(dialog);
    ASSERT_TRUE(dialog.Running());
    // All 256 addresses are queued as soon as the task starts.
    ASSERT_EQ(bus.held.size(), 256u);
    auto* gauge = dialog.findChild<QProgressBar*>("pbScan");
    EXPECT_EQ(gauge->minimum(), 0);
    EXPECT_EQ(gauge->maximum(), 255);
    EXPECT_FALSE(gauge->isTextVisible());

    QStringList shown;
    for (int address = 0; address <= 0xFF; ++address) {
        // Writes one held request; the label and gauge must then name that address.
        bus.ReleaseHeld(1);
        shown << Message(dialog);
        EXPECT_EQ(gauge->value(), address);
    }
    EXPECT_EQ(shown.first(), QStringLiteral("Scanning address 00..."));
    EXPECT_EQ(shown[0x3C], QStringLiteral("Scanning address 3C..."));
    EXPECT_EQ(shown[0xFE], QStringLiteral("Scanning address FE..."));
    // The last request's completion follows its progress report at once.
    EXPECT_EQ(Message(dialog), QStringLiteral("Waiting for answers..."));
    EXPECT_TRUE(dialog.isVisible());

    // An answer keeps the window waiting; a quiet second after it ends the scan.
    dialog.GraceTick();
    dialog.GraceTick();
    // An answer after two ticks restarts the quiet period, so closing takes exactly kQuietMs
    // counted from the answer.
    bus.Receive(test::FromWire(test::MakePacket(0x05, {cmd::kModuleType, 0x08, 0x10, 0x25})));
    EXPECT_EQ(TicksUntilClosed(dialog), TScanWatch::kQuietMs);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.Running());
    EXPECT_EQ(projectHeard.size(), 256u) << "the project's own handler heard every request";
}

TEST_F(ScanDialogTest, StopEndsAtOnceAndTheRestIsNeverAsked) {
    {
        TScanProgressDialog dialog(project);
        Show(dialog);
        // Writes 0x41 requests, addresses 00 to 40, so the label shows the last one, "40".
        bus.ReleaseHeld(0x41);
        ASSERT_EQ(Message(dialog), QStringLiteral("Scanning address 40..."));
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnStop"), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(dialog.Running());
    }
    EXPECT_TRUE(bus.held.empty()) << "the window dropped the queued requests when it went";
    // The project heard exactly the 0x41 requests that were written before the stop.
    EXPECT_EQ(projectHeard.size(), 0x41u);
    ASSERT_TRUE(project.OnScan) << "the project's own handler stays";
}

TEST_F(ScanDialogTest, TheWindowsListenerGoesWithIt) {
    {
        TScanProgressDialog dialog(project);
        Show(dialog);
        bus.ReleaseHeld(3);
    }
    // A scan after the window is gone reaches only the project's own handler; a listener left
    // behind would write into a freed window here (ASan).
    bus.holdCallbacks = false;
    // Scanning 0x10 to 0x12 adds three addresses to the three heard earlier, six in all.
    project.Scan(0x10, 0x12);
    EXPECT_EQ(projectHeard.size(), 6u);
}

TEST_F(ScanDialogTest, ModulesAnsweringAfterTheWindowClosedAreStillAdded) {
    {
        TScanProgressDialog dialog(project);
        Show(dialog);
        // With no count given, every held request is released.
        bus.ReleaseHeld();
        TicksUntilClosed(dialog);
        ASSERT_FALSE(dialog.isVisible());
    }
    ASSERT_EQ(project.Modules().Count(), 0);
    bus.Receive(test::FromWire(test::MakePacket(0x20, {cmd::kModuleType, 0x08, 0x10, 0x25})));
    bus.Receive(test::FromWire(test::MakePacket(0x21, {cmd::kModuleType, 0x08, 0x10, 0x26})));
    // The project adds answering modules itself, without the dialog.
    EXPECT_EQ(project.Modules().Count(), 2);
    EXPECT_NE(project.Modules().FindByAddress(0x21), nullptr);
}

TEST_F(ScanDialogTest, AScanThatCannotStartShowsWhyAndEndsTheWindow) {
    // With no bus the scan cannot start.
    project.SetBus(nullptr);
    // Scripts the answer for the error message the dialog is expected to show.
    messages.Answer(QMessageBox::Ok);
    TScanProgressDialog dialog(project);
    Show(dialog);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.Running());
    ASSERT_EQ(messages.Calls().size(), 1u);
    EXPECT_EQ(messages.Calls()[0].style, TMessageStyle::msError);
    EXPECT_FALSE(messages.Calls()[0].text.isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Over a real serial transport the requests leave one by one at the interface's pace; those still
// queued when the user stops must never reach the wire.
TEST(ScanDialogSerial, StoppedScanWritesNothingMore) {
    test::TScriptedMessages messages;
    test::SimProcess sim(QStringList{"--demo"}, true);
    ASSERT_TRUE(sim.Started());
    TProject project;
    TSerialBus& serial = *project.SerialBus();
    serial.SetPort(sim.Pty());
    project.SetBus(&serial);
    serial.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return serial.Connected(); }, 10000));
    std::vector<int> written;
    TBusLink counter;
    counter.OnSend = [&](TAbstractBus*, const TPacket& packet) {
        // Only packets without a command, the scan requests, are counted.
        if (!packet.HasCommand()) written.push_back(packet.Address());
    };
    serial.AddLink(&counter);
    {
        TScanProgressDialog dialog(project);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return written.size() >= 5; }, 10000));
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnStop"), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
    }
    const size_t atStop = written.size();
    // Several of the interface's sending intervals: a queued request would have gone by now.
    QTest::qWait(6 * TSerialBus::kDefaultAsyncDelay);
    EXPECT_LE(written.size(), atStop + 1) << "at most the request already on its way";
    // Far below the 256 a finished scan would have written.
    EXPECT_LT(written.size(), 20u);
    // The counter is removed before it goes out of scope, so the bus keeps no link to it.
    serial.RemoveLink(&counter);
    serial.Close();
    project.SetBus(nullptr);
}

}  // namespace
}  // namespace kalmor
