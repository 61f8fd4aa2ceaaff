// When a scan pass is over: the quiet second after the last written request, and the bound that
// answers cannot stretch. Time passes only when a test ticks.
#include <gtest/gtest.h>

#include "bus/command_names.h"
#include "model/kalmor.h"
#include "model/scan_watch.h"
#include "support/packet_builders.h"
#include "support/test_module.h"

namespace kalmor {
namespace {

constexpr int kQuietTicks = TScanWatch::kQuietMs / TScanWatch::kTickMs;

class ScanWatchTest : public ::testing::Test {
protected:
    ScanWatchTest() {
        manager.SetBus(&bus);
        manager.SetAutoDetect(false);
        watch.OnOver = [this] { ++overs; };
    }
    // A module-type answer from the address; the type code need not have a class.
    void Answer(std::uint8_t address, std::uint8_t type = 0xEE) {
        bus.Receive(test::BuildPacket(TPriority::kpLow, address, false, {cmd::kModuleType, type}));
    }
    void Tick(int count) {
        for (int i = 0; i < count; ++i) watch.Tick();
    }

    TKalmor manager;
    test::TRecordingBus bus;
    TScanWatch watch{manager};
    int overs = 0;
};

TEST_F(ScanWatchTest, OverAfterAQuietSecondFromTheLastWrittenRequest) {
    bus.holdCallbacks = true;             // the requests wait in the transport's queue
    std::vector<std::uint8_t> addresses;  // enough of them that the bound lies far off
    for (int a = 0; a < 64; ++a) addresses.push_back(static_cast<std::uint8_t>(a));
    watch.Start(addresses);
    EXPECT_EQ(bus.sent.size(), 64u);
    Tick(3 * kQuietTicks);
    EXPECT_EQ(overs, 0);  // nothing counts before the last request has left
    EXPECT_FALSE(watch.AllWritten());
    bus.ReleaseHeld();
    EXPECT_TRUE(watch.AllWritten());
    Tick(kQuietTicks - 1);
    Answer(0x02);  // a late answer starts the quiet second again
    Tick(kQuietTicks - 1);
    EXPECT_EQ(overs, 0);
    EXPECT_TRUE(watch.Running());
    Tick(1);
    EXPECT_EQ(overs, 1);
    EXPECT_FALSE(watch.Running());
    Answer(0x03);  // after the pass: not counted, and no second OnOver
    Tick(2 * kQuietTicks);
    EXPECT_EQ(overs, 1);
    EXPECT_EQ(watch.AnswerCount(), 1);
    EXPECT_TRUE(watch.Answered().test(0x02));
}

TEST_F(ScanWatchTest, AnswersThatKeepComingEndAtTheBound) {
    const std::vector<std::uint8_t> addresses{0x10, 0x11, 0x12, 0x13};
    watch.Start(addresses);
    const int boundTicks =
        (4 * TScanWatch::kAnswerPaceMs + TScanWatch::kQuietMs) / TScanWatch::kTickMs;
    int ticks = 0;
    while (overs == 0 && ticks < 10 * boundTicks) {
        Answer(0x10);
        Tick(1);
        ++ticks;
    }
    EXPECT_EQ(ticks, boundTicks);
}

// A retry asks scattered addresses: each run of consecutive ones is one range of the manager's
// scan, and the pass waits for the last of them.
TEST_F(ScanWatchTest, ScatteredAddressesGoAsRangesAndAllMustBeWritten) {
    bus.holdCallbacks = true;
    watch.Start({0x01, 0x02, 0x05, 0x07, 0x08});
    std::vector<int> asked;
    for (const TPacket& p : bus.sent) {
        EXPECT_TRUE(p.Rtr());
        asked.push_back(p.Address());
    }
    EXPECT_EQ(asked, (std::vector<int>{0x01, 0x02, 0x05, 0x07, 0x08}));
    auto held = std::move(bus.held);
    bus.held.assign(std::make_move_iterator(held.begin()),
                    std::make_move_iterator(held.begin() + 3));  // up to 05
    bus.ReleaseHeld();
    EXPECT_FALSE(watch.AllWritten());
    Tick(2 * kQuietTicks);
    EXPECT_EQ(overs, 0);
    bus.held.assign(std::make_move_iterator(held.begin() + 3), std::make_move_iterator(held.end()));
    bus.ReleaseHeld();
    Tick(kQuietTicks);
    EXPECT_EQ(overs, 1);

    // No address at all is over at once.
    watch.Start({});
    EXPECT_EQ(overs, 2);
}

}  // namespace
}  // namespace kalmor
