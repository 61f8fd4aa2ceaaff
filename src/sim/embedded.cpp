#include "sim/embedded.h"

#include <exception>
#include <future>

#include <QThread>

#include "sim/relay_server.h"
#include "sim/sim_error.h"

namespace kalmor {

// Builds, serves and destroys the installation on its own thread, so every Qt object of it
// lives and dies there.
class TEmbeddedSimulator::Thread : public QThread {
public:
    explicit Thread(TSimOptions options) : options_(std::move(options)) {}
    std::future<quint16> Started() { return started_.get_future(); }

protected:
    void run() override {
        std::unique_ptr<TVirtualInstallation> installation;
        try {
            installation = TVirtualInstallation::Create(options_);
            installation->OnError = [](const QString& message) {
                qWarning("simulator: %s", qUtf8Printable(message));
            };
            TRelayServer& server = installation->ListenTcp(QStringLiteral("127.0.0.1"), 0);
            started_.set_value(server.Port());
        } catch (...) {
            started_.set_exception(std::current_exception());
            return;
        }
        exec();
        installation.reset();
    }

private:
    TSimOptions options_;
    std::promise<quint16> started_;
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

TEmbeddedSimulator::~TEmbeddedSimulator() {
    if (!thread_) return;
    // quit() is remembered even when the loop has not started yet.
    thread_->quit();
    thread_->wait();
}

}  // namespace kalmor
