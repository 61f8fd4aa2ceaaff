#include "sim/embedded.h"

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <QMetaObject>
#include <QObject>
#include <QThread>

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

    // Queues `call` for the installation's thread; false once the installation has stopped.
    // A call still queued when it stops is discarded unrun.
    bool Post(Call call) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (context_ == nullptr) return false;
        TSimConsole* console = console_;
        return QMetaObject::invokeMethod(
            context_, [console, call = std::move(call)] { call(*console); }, Qt::QueuedConnection);
    }

protected:
    void run() override {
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
            QObject context;  // the receiver of posted calls; it drops those left at its end
            SetTarget(&context, &console);
            started_.set_value(port);
            exec();
            SetTarget(nullptr, nullptr);
        }
        installation.reset();
    }

private:
    void SetTarget(QObject* context, TSimConsole* console) {
        const std::lock_guard<std::mutex> lock(mutex_);
        context_ = context;
        console_ = console;
    }

    TSimOptions options_;
    std::promise<quint16> started_;
    std::mutex mutex_;  // guards the two below: Post runs on the caller's thread
    QObject* context_ = nullptr;
    TSimConsole* console_ = nullptr;
};

std::unique_ptr<TEmbeddedSimulator> TEmbeddedSimulator::Start(const TSimOptions& options) {
    std::unique_ptr<TEmbeddedSimulator> simulator(new TEmbeddedSimulator());
    simulator->thread_ = std::make_unique<Thread>(options);
    std::future<quint16> started = simulator->thread_->Started();
    simulator->thread_->start();
    try {
        simulator->port_ = started.get();
    } catch (const ESimError&) {
        simulator->thread_->wait();
        throw;
    } catch (const std::exception& error) {
        simulator->thread_->wait();
        throw ESimError(error.what());
    }
    return simulator;
}

std::unique_ptr<TEmbeddedSimulator> TEmbeddedSimulator::Start(const QString& projectFile) {
    TSimOptions options;
    options.projectFile = projectFile;
    return Start(options);
}

QStringList TEmbeddedSimulator::Execute(const QString& line) {
    // The installation's thread would wait for itself.
    if (QThread::currentThread() == thread_.get())
        throw std::logic_error("TEmbeddedSimulator::Execute called on the simulator's thread");
    // Only the posted call holds the promise: discarded unrun, it frees it, which breaks it, so
    // the wait below always ends.
    auto answer = std::make_shared<std::promise<QStringList>>();
    std::future<QStringList> future = answer->get_future();
    const bool posted = thread_->Post([answer = std::move(answer), line](TSimConsole& console) {
        try {
            answer->set_value(console.Execute(line));
        } catch (...) {
            answer->set_exception(std::current_exception());
        }
    });
    try {
        if (posted) return future.get();
    } catch (const ESimError&) {
        throw;
    } catch (const std::future_error&) {
        // The installation stopped before it got to the line.
    } catch (const std::exception& error) {
        throw ESimError(error.what());
    }
    throw ESimError("The simulator has stopped.");
}

TEmbeddedSimulator::~TEmbeddedSimulator() {
    if (!thread_) return;
    // quit() is remembered even when the loop has not started yet.
    thread_->quit();
    thread_->wait();
}

}  // namespace kalmor
