// Two kalmorctl processes on one project: a read in progress holds the project, a second
// command that would save it is refused with the holder's pid, and once the holder is killed its
// lock is taken over. kalmorsim runs as a separate process; named *_serial_test so it runs alone.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "support/cli_process.h"
#include "support/event_loop.h"
#include "support/paths.h"
#include "support/project_sim_process.h"

namespace kalmor {
namespace {

using test::CtlResult;
using test::ProjectSimProcess;
using test::RunCtl;

TEST(KalmorctlLockTest, SecondProgramIsRefusedUntilTheHolderIsGone) {
    std::vector<test::SimModule> modules;
    for (int i = 0; i < 6; ++i)
        modules.push_back({TModuleType::KXREL4, static_cast<std::uint8_t>(0x10 + i), 0x1025,
                           test::RandomImage(1024, static_cast<std::uint32_t>(i))});
    ProjectSimProcess sim(modules, false, {"--frame-ms", "5"});
    ASSERT_TRUE(sim.Listening());
    QTemporaryDir dir;
    const QString relay = QStringLiteral("127.0.0.1:%1").arg(sim.Port());
    const QString project = dir.filePath("p.kdp");
    ASSERT_EQ(RunCtl({"--tcp", relay, "scan", "--project", project}).exitCode, 0);

    QProcess read;
    QByteArray out;
    QObject::connect(&read, &QProcess::readyReadStandardOutput,
                     [&] { out += read.readAllStandardOutput(); });
    read.start(test::Program(QStringLiteral("kalmorctl")), {"--tcp", relay, "read", project});
    ASSERT_TRUE(test::WaitUntil([&] { return out.contains(" ok\n"); }, 30000));

    const QStringList rename{"project", "rename", project, "--module", "10", "--name", "Hall"};
    const CtlResult refused = RunCtl(rename);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err.trimmed(),
              QStringLiteral("kalmorctl: %1 is in use by another program (pid %2)")
                  .arg(project)
                  .arg(read.processId()));
    // Reading the project is no edit: it goes on while the read runs.
    EXPECT_EQ(RunCtl({"project", "show", project}).exitCode, 0);

    read.kill();  // its lock stays behind
    ASSERT_TRUE(read.waitForFinished(10000));
    ASSERT_TRUE(QFile::exists(project + ".lock"));
    const CtlResult renamed = RunCtl(rename);
    EXPECT_EQ(renamed.exitCode, 0) << renamed.err.toStdString();
    EXPECT_TRUE(RunCtl({"project", "show", project}).out.contains("10. Hall"));
    EXPECT_FALSE(QFile::exists(project + ".lock"));
}

}  // namespace
}  // namespace kalmor
