// The desktop program handed paths that name no file to read, and asked to end while the start
// of its virtual installation waits.
#include <atomic>
#include <chrono>
#include <thread>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>
#include <csignal>

#include "support/cli_process.h"
#include "support/paths.h"
#include "support/special_paths.h"
#include "ui/frame/desktop.h"
#include "ui/main_form_fixture.h"

namespace kalmor {
namespace {

using test::MainFormTest;
using test::SpecialPath;
using test::SpecialPaths;

// Lets a call on this thread that waits on the pipe go after `bound`, by opening the pipe's
// other end, so a fault fails the test instead of hanging it.
class PipeWatchdog {
public:
    // Starts the thread as soon as the object is built, so the bound counts from construction and
    // a call made later in the same scope gets less time. The path is encoded once and captured by
    // value, so the thread keeps its own copy of it.
    PipeWatchdog(const QString& pipe, std::chrono::milliseconds bound)
        : thread_([this, name = QFile::encodeName(pipe), bound] {
              // Waits in 20 ms steps until either the bound passes or the destructor sets done_.
              // When the watched call returns in time, destruction therefore waits at most about
              // one step.
              const auto end = std::chrono::steady_clock::now() + bound;
              while (!done_ && std::chrono::steady_clock::now() < end)
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              // After the bound, keeps opening the write end without blocking until told to stop.
              // On a FIFO with no reader the open fails and nothing happens; with a reader blocked
              // in its open, it succeeds and lets that open return, and the immediate close then
              // gives the reader end of file. It repeats because the reader may arrive after an
              // attempt.
              while (!done_) {
                  const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0) ::close(fd);
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    // done_ must be set before join. Otherwise the thread would wait out the bound in its first
    // loop and then never leave its second loop.
    ~PipeWatchdog() {
        done_ = true;
        thread_.join();
    }

private:
    // Atomic because the destructor writes it on the test's thread while the watchdog thread reads
    // it.
    std::atomic<bool> done_{false};
    // Declared after done_ so that done_ is already initialised when the thread starts reading it.
    // Members are built in declaration order.
    std::thread thread_;
};

// For every special path, opening must show one error box whose detail names the reason, take
// under 5 s, and leave no project open.
TEST_F(MainFormTest, OpeningWhatIsNoFileIsRefusedAtOnceNamingWhatItIs) {
    const SpecialPaths paths;
    ASSERT_TRUE(paths.Ready());
    for (const SpecialPath& path : paths.All()) {
        SCOPED_TRACE(path.what);
        // Cleared and given a single Ok for each path, so the count of one checks only this path's
        // message.
        messages.Clear();
        messages.Answer(QMessageBox::Ok);
        QElapsedTimer elapsed;
        elapsed.start();
        {
            // Scoped to the open call alone. Leaving the block joins the thread, and its 10 s
            // bound lies above the 5 s check below, so a hang shows up as a failed time check and
            // not as a stuck run.
            const PipeWatchdog watchdog(paths.All()[0].path, std::chrono::seconds(10));
            form->OpenProjectFile(path.path);
        }
        EXPECT_LT(elapsed.elapsed(), 5000);
        ASSERT_EQ(messages.Calls().size(), 1u);
        EXPECT_EQ(messages.Calls()[0].text, QStringLiteral("Failed to open project"));
        EXPECT_EQ(messages.Calls()[0].detail,
                  path.Missing() ? QStringLiteral("Project file not found: %1").arg(path.path)
                                 : path.Refusal());
        EXPECT_FALSE(form->Project().IsOpen());
    }
}

// Builds the desktop with each existing special path as its demo project. Exactly one message must
// carry the path's refusal, and no simulator may be created.
TEST(DesktopSpecialFiles, ADemoOfWhatIsNoFileIsRefusedWithItsReason) {
    const SpecialPaths paths;
    ASSERT_TRUE(paths.Ready());
    QTemporaryDir dir;
    for (const SpecialPath& path : paths.All()) {
        if (path.Missing()) continue;
        SCOPED_TRACE(path.what);
        test::TScriptedMessages messages;
        messages.Answer(QMessageBox::Ok);
        TDesktopOptions options;
        options.demo = true;
        options.demoFile = path.path;
        options.settingsFile = dir.filePath(QStringLiteral("settings.ini"));
        // Declared before the desktop, so it runs for the whole of the desktop's construction and
        // is joined only after the desktop is destroyed.
        const PipeWatchdog watchdog(paths.All()[0].path, std::chrono::seconds(10));
        const TDesktop desktop(options);
        ASSERT_EQ(messages.Calls().size(), 1u);
        EXPECT_TRUE(messages.Calls()[0].text.contains(path.Refusal()))
            << messages.Calls()[0].text.toStdString();
        EXPECT_EQ(desktop.Simulator(), nullptr);
    }
}

TEST(DesktopSpecialFiles, SettingsThatAreNoFileEndTheProgramWithTheReason) {
    const SpecialPaths paths;
    ASSERT_TRUE(paths.Ready());
    for (const SpecialPath& path : paths.All()) {
        if (path.Missing()) continue;  // a new settings file is made there
        SCOPED_TRACE(path.what);
        // Runs the real program as a separate process with a 20000 ms limit. Exit code 1 and the
        // refusal on standard error are what it must give.
        const test::CtlResult result = test::RunProgram(
            QStringLiteral("kalmordesk"), {QStringLiteral("--settings"), path.path}, 20000);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.err.contains(path.Refusal())) << result.err.toStdString();
    }
}

// The demo of a project whose read stalls (a slow share): a signal ends the program at once.
TEST(DesktopSignals, EndTheProgramWhileItsVirtualInstallationStarts) {
    // Each signal gets its own process and its own temporary settings folder, so one run leaves
    // nothing for the next.
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QTemporaryDir dir;
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Makes the virtual installation's project read stall, so the signal arrives while the
        // program is still starting.
        environment.insert(QStringLiteral("KALMOR_SIM_READ_STALL_MS"), QStringLiteral("60000"));
        // The offscreen platform lets the window start without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        // Makes waitForReadyRead below wake on standard error, where the stall marker is written.
        program.setReadChannel(QProcess::StandardError);
        program.start(
            test::Program(QStringLiteral("kalmordesk")),
            {QStringLiteral("--demo=") + test::Fixture(QStringLiteral("project_basic.kdp")),
             QStringLiteral("--settings"), dir.filePath(QStringLiteral("s.ini"))});
        ASSERT_TRUE(program.waitForStarted());
        QByteArray said;
        // Collects standard error until the marker appears, waiting up to 20 s each time. If the
        // program ends or stays silent, the loop stops and the assert below prints everything that
        // was said.
        while (!said.contains("the project read stalls") && program.waitForReadyRead(20000))
            said += program.readAllStandardError();
        ASSERT_TRUE(said.contains("the project read stalls")) << said.toStdString();
        QElapsedTimer elapsed;
        elapsed.start();
        ::kill(static_cast<pid_t>(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_LT(elapsed.elapsed(), 3000);
        // A normal exit with code 0 shows the program caught the signal and ended itself; a
        // process killed by the signal would report a crash exit instead.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }
}

}  // namespace
}  // namespace kalmor
