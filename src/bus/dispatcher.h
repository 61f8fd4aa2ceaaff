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

// The worker that paces the queue. It never touches a packet or the port: after each pause it
// has SendNext run on the main thread and waits until it has run.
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

// The serial transport's outgoing queue: requests with data go before data-less (RTR) ones, and
// each leaves AsyncDelay milliseconds after the previous one. Everything but the worker runs on
// the main thread; the lock guards the two queues and is never held while sleeping, waiting for
// the main thread or writing.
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
