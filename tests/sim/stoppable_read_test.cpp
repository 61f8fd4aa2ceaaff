#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>

#include "sim/sim_error.h"
#include "sim/stoppable_read.h"

namespace kalmor {
namespace {

// A read that hangs until the test lets it go, as one from a stalled disk would.
struct HangingRead {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> entered{false};
    std::promise<void> left;
};

// A stop asked for while the read hangs ends the wait (the read is left to finish alone); one
// asked for before the read begins keeps it from beginning. What the read returns or throws
// comes back as it is, with or without a stop to give way to.
TEST(StoppableReadTest, AStopEndsTheWaitForAReadThatHangs) {
    auto hanging = std::make_shared<HangingRead>();
    const auto read = [hanging] {
        hanging->entered = true;
        hanging->released.wait();
        hanging->left.set_value();
        return QByteArray("late");
    };
    EXPECT_THROW(ReadUnlessStopped(read, [&] { return hanging->entered.load(); }),
                 ESimStartStopped);
    std::future<void> left = hanging->left.get_future();
    hanging->release.set_value();
    left.wait();  // the read ran on, unwatched

    bool began = false;
    EXPECT_THROW(ReadUnlessStopped(
                     [&] {
                         began = true;
                         return QByteArray();
                     },
                     [] { return true; }),
                 ESimStartStopped);
    EXPECT_FALSE(began);

    const TStopRequested never = [] { return false; };
    for (const TStopRequested& stop : {TStopRequested(), never}) {
        EXPECT_EQ(ReadUnlessStopped([] { return QByteArray("bytes"); }, stop), "bytes");
        try {
            ReadUnlessStopped([]() -> QByteArray { throw std::runtime_error("disk gone"); }, stop);
            ADD_FAILURE() << "no failure";
        } catch (const ESimStartStopped&) {
            ADD_FAILURE() << "taken for a stop";
        } catch (const ESimError& e) {
            EXPECT_STREQ(e.what(), "disk gone");
        }
    }
}

}  // namespace
}  // namespace kalmor
