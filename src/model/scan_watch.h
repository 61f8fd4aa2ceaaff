#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "bus/bus_link.h"
#include "model/kalmor.h"

class QObject;
class QTimer;

namespace kalmor {

// Runs a scan pass and tells when it is over. Over a relay the requests leave at once and the
// answers come back at the bus's pace, long after the last request was written; so a pass is over
// only once its last request has been written and no module has answered for a quiet second.
// Answers that keep coming cannot hold it open for ever: it ends at the latest when every
// request could have been answered at the bus's pace, plus the quiet second.
class TScanWatch {
public:
    static constexpr int kTickMs = 100;
    static constexpr int kQuietMs = 1000;
    // The time one answer takes on the bus, at the bus interface's own pace.
    static constexpr int kAnswerPaceMs = 50;

    explicit TScanWatch(TKalmor& kalmor);
    TScanWatch(const TScanWatch&) = delete;
    TScanWatch& operator=(const TScanWatch&) = delete;
    ~TScanWatch();

    // Asks every address of the list (in its order) through the manager's scan and starts
    // watching; a pass under way is given up first. Throws as the manager's Scan does, and
    // EBusError when the manager's transport is not connected.
    void Start(const std::vector<std::uint8_t>& addresses);
    // Stops watching without OnOver; requests still queued are left to the caller.
    void Cancel();

    bool Running() const { return running_; }
    // Whether every request of the pass has been written.
    bool AllWritten() const { return written_ >= expected_; }
    // The addresses a module-type answer came from during the pass (of any type, known or not).
    const std::bitset<256>& Answered() const { return answered_; }
    int AnswerCount() const { return static_cast<int>(answered_.count()); }

    // The pass is over (once per pass).
    std::function<void()> OnOver;

    // The timer's tick, public so tests drive time.
    void Tick();

private:
    void Received(const TPacket& packet);
    void Over();
    void Detach();

    TKalmor& kalmor_;
    TKalmorLink managerLink_;
    TBusLink busLink_;
    TAbstractBus* bus_ = nullptr;
    bool running_ = false;
    int expected_ = 0;  // completions of the manager's scan the pass waits for
    int written_ = 0;
    int quietMs_ = 0;
    int afterLastMs_ = 0;  // time since the last request was written
    int boundMs_ = 0;
    std::bitset<256> answered_;
    std::unique_ptr<QObject> context_;
    std::unique_ptr<QTimer> timer_;
};

}  // namespace kalmor
