#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "bus/bus_link.h"
#include "bus/packet.h"

class QObject;

namespace kalmor {

class TAbstractBus;
class TDispatcher;

// One queued send: the dispatcher's own copy of the packet and the sender's callback.
struct TDispatchRequest {
    TPacket packet;
    TSendCallback callback;
};

// Runs the dispatcher's send step on the main thread; it must not let an exception out.
using TStepRunner = std::function<void(const std::function<void()>& step)>;

// Paces the queue from its own thread. Packets and the port belong to the main thread, so after
// each pause the worker only asks the main thread to run SendNext and waits for that.
class TDispatcherThread {
public:
    static constexpr std::chrono::milliseconds kIdleWait{200};

    // Starts the worker at once.
    explicit TDispatcherThread(TDispatcher& dispatcher);
    // Stops the worker. A step it asked for meanwhile is served here, on the main thread, so the
    // two threads never wait for each other. Must not be called from inside that step.
    ~TDispatcherThread();
    TDispatcherThread(const TDispatcherThread&) = delete;
    TDispatcherThread& operator=(const TDispatcherThread&) = delete;

    void Wake();
    // Main thread: writes the next request, if any is left, and calls its callback.
    void SendNext();

private:
    void Execute();
    void Drain(std::unique_lock<std::mutex>& lock);
    void RequestStep(std::unique_lock<std::mutex>& lock);
    void ServeStep();

    TDispatcher& dispatcher_;
    // The worker waits on workerCv_ (wake-up, stop, step served); the main thread waits on
    // mainCv_ at destruction (step requested, worker ended). Both go with the dispatcher's lock.
    std::condition_variable workerCv_;
    std::condition_variable mainCv_;
    bool signalled_ = false;  // the wake-up event
    bool stop_ = false;
    bool stepPending_ = false;
    bool finished_ = false;
    // Receives the step requests on the main thread; pending ones are dropped when it goes.
    std::unique_ptr<QObject> mainContext_;
    std::thread thread_;
};

// Outgoing queue of the serial transport. Commands overtake RTR requests, so a running scan
// cannot hold up a transfer, and writes are spaced AsyncDelay apart so the interface is not
// flooded. Only the worker runs off the main thread; lock_ covers just the two deques and is
// released before any sleep, wait or write, so neither thread can stall the other.
class TDispatcher {
public:
    // `bus` writes the packets (SendImmediate) and gives the pause (AsyncDelay); `runStep` runs
    // each send step (default: report a failure with qWarning).
    explicit TDispatcher(TAbstractBus& bus, TStepRunner runStep = {});
    // Drops what is still queued; a step whose pause has already run may still be written.
    ~TDispatcher();
    TDispatcher(const TDispatcher&) = delete;
    TDispatcher& operator=(const TDispatcher&) = delete;

    // Queues a copy of the packet; the caller keeps its own.
    void Enqueue(const TPacket& packet, TSendCallback callback = {});
    // The oldest request with data, else the oldest without; none when both queues are empty.
    std::optional<TDispatchRequest> Dequeue();
    // Drops every queued request without calling its callback.
    void Clear();
    // Whether requests are still waiting to be written.
    bool Pending();

private:
    friend class TDispatcherThread;
    bool HasRequests() const;  // lock held

    TAbstractBus& bus_;
    TStepRunner runStep_;
    std::mutex lock_;
    std::deque<TDispatchRequest> dataQueue_;
    std::deque<TDispatchRequest> noDataQueue_;
    std::unique_ptr<TDispatcherThread> worker_;  // last: it starts once the queues exist
};

}  // namespace kalmor
