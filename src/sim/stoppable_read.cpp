#include "sim/stoppable_read.h"

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "sim/sim_error.h"

namespace kalmor {
namespace {

constexpr std::chrono::milliseconds kStopPoll{50};

// The bytes or the failure's message. The exception itself stays on the thread that threw it:
// one shared by two threads is freed through a count ThreadSanitizer cannot see.
struct TOutcome {
    QByteArray bytes;
    std::optional<std::string> error;
};

TOutcome Attempt(const std::function<QByteArray()>& read) {
    try {
        return {read(), std::nullopt};
    } catch (const std::exception& e) {
        return {{}, std::string(e.what())};
    } catch (...) {
        return {{}, std::string("The file could not be read.")};
    }
}

QByteArray Take(TOutcome outcome) {
    if (outcome.error) throw ESimError(*outcome.error);
    return std::move(outcome.bytes);
}

}  // namespace

QByteArray ReadUnlessStopped(std::function<QByteArray()> read,
                             const TStopRequested& stopRequested) {
    if (!stopRequested) return Take(Attempt(read));
    if (stopRequested()) throw ESimStartStopped();
    auto outcome = std::make_shared<std::promise<TOutcome>>();
    std::future<TOutcome> future = outcome->get_future();
    // Detached: a read that never returns must not hold the program at its end.
    std::thread([outcome, read = std::move(read)] { outcome->set_value(Attempt(read)); }).detach();
    while (future.wait_for(kStopPoll) != std::future_status::ready) {
        if (stopRequested()) throw ESimStartStopped();
    }
    return Take(future.get());
}

}  // namespace kalmor
