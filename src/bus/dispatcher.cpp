#include "bus/dispatcher.h"

#include <exception>
#include <utility>

#include <QMetaObject>
#include <QObject>
#include <QtGlobal>

#include "bus/abstract_bus.h"
#include "bus/doorbell.h"

namespace kalmor {

namespace {

void RunReportingFailure(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        qWarning("Send failed: %s", e.what());
    } catch (...) {
        qWarning("Send failed.");
    }
}

}  // namespace

// ---- TDispatcherThread ----

TDispatcherThread::TDispatcherThread(TDispatcher& dispatcher)
    : dispatcher_(dispatcher), mainContext_(std::make_unique<TDoorbell>([this] { ServeStep(); })) {
    thread_ = std::thread([this] { Execute(); });
}

TDispatcherThread::~TDispatcherThread() {
    std::unique_lock lock(dispatcher_.lock_);
    stop_ = true;
    workerCv_.notify_all();
    for (;;) {
        mainCv_.wait(lock, [this] { return finished_ || stepPending_; });
        if (finished_) break;
        lock.unlock();
        ServeStep();
        lock.lock();
    }
    lock.unlock();
    thread_.join();
    // Only now, with no worker left to post, may the context (and its queued calls) go.
    mainContext_.reset();
}

void TDispatcherThread::Wake() {
    {
        std::lock_guard guard(dispatcher_.lock_);
        signalled_ = true;
    }
    workerCv_.notify_all();
}

void TDispatcherThread::Execute() {
    std::unique_lock lock(dispatcher_.lock_);
    while (!stop_) {
        // Idle: a time-out sends nothing, it only looks at the stop flag again.
        if (!workerCv_.wait_for(lock, kIdleWait, [this] { return stop_ || signalled_; })) continue;
        // Reset before draining: a request queued while we drain is not left for the next wake.
        signalled_ = false;
        Drain(lock);
    }
    finished_ = true;
    mainCv_.notify_all();
}

void TDispatcherThread::Drain(std::unique_lock<std::mutex>& lock) {
    while (!stop_ && dispatcher_.HasRequests()) {
        const std::chrono::milliseconds pause(dispatcher_.bus_.AsyncDelay());
        // The wait releases the lock; only a stop cuts the pause short.
        if (workerCv_.wait_for(lock, pause, [this] { return stop_; })) return;
        RequestStep(lock);
    }
}

void TDispatcherThread::RequestStep(std::unique_lock<std::mutex>& lock) {
    stepPending_ = true;
    // Posted under the lock, which the main thread takes before it serves the step: that orders
    // the event Qt makes here and frees there for ThreadSanitizer too. Posting never waits.
    QMetaObject::invokeMethod(mainContext_.get(), "Ring", Qt::QueuedConnection);
    mainCv_.notify_all();  // a main thread that is destroying us serves the step itself
    workerCv_.wait(lock, [this] { return !stepPending_; });
}

void TDispatcherThread::ServeStep() {
    {
        std::lock_guard guard(dispatcher_.lock_);
        if (!stepPending_) return;  // already served while the dispatcher was destroyed
    }
    dispatcher_.runStep_([this] { SendNext(); });
    {
        std::lock_guard guard(dispatcher_.lock_);
        stepPending_ = false;
    }
    workerCv_.notify_all();
}

void TDispatcherThread::SendNext() {
    std::optional<TDispatchRequest> request = dispatcher_.Dequeue();
    if (!request) return;  // the queues were cleared during the pause
    // A failed write throws: the request is dropped and its callback never called.
    dispatcher_.bus_.SendImmediate(request->packet);
    if (request->callback) request->callback(request->packet);
}

// ---- TDispatcher ----

TDispatcher::TDispatcher(TAbstractBus& bus, TStepRunner runStep)
    : bus_(bus), runStep_(runStep ? std::move(runStep) : TStepRunner(RunReportingFailure)) {
    worker_ = std::make_unique<TDispatcherThread>(*this);
}

TDispatcher::~TDispatcher() {
    worker_.reset();
}

void TDispatcher::Enqueue(const TPacket& packet, TSendCallback callback) {
    TDispatchRequest request{packet.Clone(), std::move(callback)};
    // Complete the copy now, so the callback gets exactly the bytes that are written.
    request.packet.Encode();
    {
        std::lock_guard guard(lock_);
        auto& queue = request.packet.HasCommand() ? dataQueue_ : noDataQueue_;
        queue.push_back(std::move(request));
    }
    worker_->Wake();
}

std::optional<TDispatchRequest> TDispatcher::Dequeue() {
    std::lock_guard guard(lock_);
    for (auto* queue : {&dataQueue_, &noDataQueue_}) {
        if (queue->empty()) continue;
        TDispatchRequest request = std::move(queue->front());
        queue->pop_front();
        return request;
    }
    return std::nullopt;
}

void TDispatcher::Clear() {
    // Requests are destroyed outside the lock: a callback's captures may do anything on release.
    std::deque<TDispatchRequest> data;
    std::deque<TDispatchRequest> noData;
    {
        std::lock_guard guard(lock_);
        data.swap(dataQueue_);
        noData.swap(noDataQueue_);
    }
}

bool TDispatcher::Pending() {
    std::lock_guard<std::mutex> guard(lock_);
    return HasRequests();
}

bool TDispatcher::HasRequests() const {
    return !dataQueue_.empty() || !noDataQueue_.empty();
}

}  // namespace kalmor
