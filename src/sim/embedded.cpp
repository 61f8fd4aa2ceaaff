#include "sim/embedded.h"

#include <atomic>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include "bus/doorbell.h"
#include "sim/console.h"
#include "sim/relay_server.h"
#include "sim/sim_error.h"

namespace kalmor {

// Builds, serves and destroys the installation on its own thread, so every Qt object of it
// lives and dies there.
class TEmbeddedSimulator::Thread : public QThread {
public:
    using Call = std::function<void(TSimConsole& console)>;

    explicit Thread(TSimOptions options) : options_(std::move(options)) {}
    std::future<quint16> Started() { return started_.get_future(); }

    // Waits for the thread to end. QThread's own wait works through Qt's internal locks, which
    // ThreadSanitizer cannot see; the flag the thread sets last gives it an order it can see, so
    // freeing what the thread used is not taken for a race.
    void Join() {
        wait();
        ended_.load(std::memory_order_acquire);
    }

    // Queues `call` for the installation's thread; false once the installation has stopped.
    // A call still queued when it stops is discarded unrun.
    bool Post(Call call) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (doorbell_ == nullptr) return false;
        calls_.push_back(std::move(call));
        return QMetaObject::invokeMethod(doorbell_, "Ring", Qt::QueuedConnection);
    }

protected:
    void run() override {
        const struct Ended {
            std::atomic<bool>& flag;
            ~Ended() { flag.store(true, std::memory_order_release); }
        } ended{ended_};
        std::unique_ptr<TVirtualInstallation> installation;
        quint16 port = 0;
        try {
            installation = TVirtualInstallation::Create(options_);
            installation->OnError = [](const QString& message) {
                qWarning("simulator: %s", qUtf8Printable(message));
            };
            port = installation->ListenTcp(QStringLiteral("127.0.0.1"), 0).Port();
        } catch (...) {
            started_.set_exception(std::current_exception());
            return;
        }
        {
            TSimConsole console(*installation);
            TDoorbell doorbell([this] { RunCalls(); });
            SetTarget(&doorbell, &console);
            started_.set_value(port);
            exec();
            SetTarget(nullptr, nullptr);
        }
        installation.reset();
    }

private:
    void SetTarget(TDoorbell* doorbell, TSimConsole* console) {
        std::vector<Call> dropped;  // freed outside the lock: a freed call breaks its promise
        const std::lock_guard<std::mutex> lock(mutex_);
        doorbell_ = doorbell;
        console_ = console;
        if (doorbell == nullptr) dropped.swap(calls_);
    }

    void RunCalls() {
        std::vector<Call> calls;
        TSimConsole* console = nullptr;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            calls.swap(calls_);
            console = console_;
        }
        for (Call& call : calls) call(*console);
    }

    TSimOptions options_;
    std::promise<quint16> started_;
    std::mutex mutex_;  // guards the three below: Post runs on the caller's thread
    TDoorbell* doorbell_ = nullptr;
    TSimConsole* console_ = nullptr;
    std::vector<Call> calls_;
    std::atomic<bool> ended_{false};
};

std::unique_ptr<TEmbeddedSimulator> TEmbeddedSimulator::Start(const TSimOptions& options) {
    std::unique_ptr<TEmbeddedSimulator> simulator(new TEmbeddedSimulator());
    simulator->thread_ = std::make_unique<Thread>(options);
    std::future<quint16> started = simulator->thread_->Started();
    simulator->thread_->start();
    try {
        simulator->port_ = started.get();
    } catch (const ESimError&) {
        simulator->thread_->Join();
        throw;
    } catch (const std::exception& error) {
        simulator->thread_->Join();
        throw ESimError(error.what());
    }
    return simulator;
}

std::unique_ptr<TEmbeddedSimulator> TEmbeddedSimulator::Start(const QString& projectFile,
                                                              TStopRequested stopRequested) {
    TSimOptions options;
    options.projectFile = projectFile;
    options.stopRequested = std::move(stopRequested);
    return Start(options);
}

QStringList TEmbeddedSimulator::Execute(const QString& line) {
    // The installation's thread would wait for itself.
    if (QThread::currentThread() == thread_.get())
        throw std::logic_error("TEmbeddedSimulator::Execute called on the simulator's thread");
    // Only the posted call holds the promise: discarded unrun, it frees it, which breaks it, so
    // the wait below always ends. A refusal comes back as its text, not as the exception: an
    // exception object shared by two threads is freed through a count ThreadSanitizer cannot see.
    struct TAnswer {
        QStringList lines;
        std::optional<std::string> error;
    };
    auto answer = std::make_shared<std::promise<TAnswer>>();
    std::future<TAnswer> future = answer->get_future();
    const bool posted = thread_->Post([answer = std::move(answer), line](TSimConsole& console) {
        try {
            answer->set_value({console.Execute(line), std::nullopt});
        } catch (const std::exception& error) {
            answer->set_value({{}, std::string(error.what())});
        } catch (...) {
            answer->set_value({{}, std::string("The simulator failed on that line.")});
        }
    });
    try {
        if (posted) {
            TAnswer result = future.get();
            if (result.error) throw ESimError(*result.error);
            return result.lines;
        }
    } catch (const std::future_error&) {
        // The installation stopped before it got to the line.
    }
    throw ESimError("The simulator has stopped.");
}

TEmbeddedSimulator::~TEmbeddedSimulator() {
    if (!thread_) return;
    // quit() is remembered even when the loop has not started yet.
    thread_->quit();
    thread_->Join();
}

}  // namespace kalmor
