// kalmorctl scan against kalmorsim (a separate process) serving a module on every address
// 00..FE, paced like a slow bus and on a lossy one. Named *_serial_test so it runs alone: its
// outcome depends on time.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "support/cli_process.h"
#include "support/project_sim_process.h"

namespace kalmor {
namespace {

using test::CtlResult;
using test::ProjectSimProcess;
using test::RunCtl;
using test::SimModule;

std::vector<SimModule> FullBus() {
    std::vector<SimModule> modules;
    for (int a = 0x00; a <= 0xFE; ++a)
        modules.push_back({TModuleType::KXBTN8, static_cast<std::uint8_t>(a), 0x0105,
                           test::RandomImage(128, static_cast<std::uint32_t>(a))});
    return modules;
}

CtlResult Scan(const ProjectSimProcess& sim, const QStringList& options = {}) {
    return RunCtl(QStringList{"--tcp", QStringLiteral("127.0.0.1:%1").arg(sim.Port()), "scan"} +
                  options);
}

// The answers come back at 10 ms each, long after the last request left the socket.
TEST(KalmorctlScanTest, SlowRelayStillYieldsEveryModule) {
    ProjectSimProcess sim(FullBus(), false, {"--frame-ms", "10"});
    ASSERT_TRUE(sim.Listening());
    const CtlResult scan = Scan(sim);
    EXPECT_EQ(scan.exitCode, 0) << scan.err.toStdString();
    const QStringList lines = scan.out.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 255);
    EXPECT_EQ(lines.value(0), QString("00 KXBTN8 0105 0000"));
    EXPECT_EQ(lines.value(254), QString("FE KXBTN8 0105 0000"));
}

// A fifth of the answers is lost: the retry pass finds some of the silent ones, and says so.
TEST(KalmorctlScanTest, RetryPassAsksTheSilentAddressesAgain) {
    ProjectSimProcess sim(FullBus(), false, {"--drop", "0.2", "--seed", "7"});
    ASSERT_TRUE(sim.Listening());
    const CtlResult once = Scan(sim);
    ASSERT_EQ(once.exitCode, 0) << once.err.toStdString();
    const qsizetype firstPass = once.out.count('\n');
    EXPECT_LT(firstPass, 255);

    const CtlResult retried = Scan(sim, {"--retries", "1"});
    ASSERT_EQ(retried.exitCode, 0) << retried.err.toStdString();
    EXPECT_GT(retried.out.count('\n'), firstPass);
    static const QRegularExpression passes(QStringLiteral(
        "(\\d+) of (\\d+) passes found modules \\(answers per pass: (\\d+), (\\d+)\\)"));
    const QRegularExpressionMatch match = passes.match(retried.err);
    ASSERT_TRUE(match.hasMatch()) << retried.err.toStdString();
    EXPECT_EQ(match.captured(1), "2");
    EXPECT_EQ(match.captured(2), "2");
    EXPECT_EQ(match.captured(3).toInt() + match.captured(4).toInt(), retried.out.count('\n'));
}

}  // namespace
}  // namespace kalmor
