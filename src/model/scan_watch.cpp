/*
 * Watches one scan pass of the manager and raises OnOver once when it ends. Start splits the
 * address list into runs of consecutive addresses, asks the manager to scan each run and counts
 * the runs in expected_. The manager's scan-complete callback counts written_. The bus link
 * records each module-type answer in answered_ and resets the quiet time. Once every run is
 * written, each tick adds to the quiet time and to the time since writing, and the pass ends after
 * a quiet second or at the bound. Cancel and Over both stop the timer and drop the manager and bus
 * links.
 */
#include "model/scan_watch.h"

#include <QObject>
#include <QTimer>

#include "bus/bus_error.h"
#include "bus/command_names.h"
#include "model/errors.h"
#include "model/kalmor.h"

namespace kalmor {

TScanWatch::TScanWatch(TKalmor& kalmor)
    : kalmor_(kalmor), context_(std::make_unique<QObject>()), timer_(std::make_unique<QTimer>()) {
    timer_->setInterval(kTickMs);
    // The lambda's context is context_, so the connection ends with this object; exceptions end
    // here and do not reach the event loop.
    QObject::connect(timer_.get(), &QTimer::timeout, context_.get(), [this] {
        try {
            Tick();
        } catch (const std::exception& e) {
            qWarning("%s", qUtf8Printable(ErrorText(e)));
        }
    });
    managerLink_.OnScanComplete = [this](TKalmor*) {
        if (running_) ++written_;
    };
    busLink_.OnReceive = [this](TAbstractBus*, const TPacket& packet) { Received(packet); };
}

TScanWatch::~TScanWatch() {
    Detach();
}

void TScanWatch::Start(const std::vector<std::uint8_t>& addresses) {
    Cancel();
    // Offline, every request would be lost and the pass would only wait out its bound.
    if (!kalmor_.Connected()) throw EBusError(kNotConnectedText);
    answered_.reset();
    written_ = 0;
    quietMs_ = 0;
    afterLastMs_ = 0;
    expected_ = 0;
    // Example: 20 addresses give 20 * 50 + 1000 = 2000 ms, counted only from the last written
    // request.
    boundMs_ = static_cast<int>(addresses.size()) * kAnswerPaceMs + kQuietMs;
    running_ = true;
    kalmor_.AddLink(&managerLink_);
    bus_ = kalmor_.Bus();
    if (bus_ != nullptr) {
        bus_->AddLink(&busLink_);
        // A bus freed during the pass clears bus_, so Detach never touches a freed bus.
        bus_->WatchDestruction(this, [this](TAbstractBus*) { bus_ = nullptr; });
    }
    timer_->start();
    try {
        // Consecutive addresses go as one range, each range with its own completion.
        for (size_t i = 0; i < addresses.size();) {
            size_t end = i + 1;
            while (end < addresses.size() && addresses[end] == addresses[end - 1] + 1) ++end;
            ++expected_;
            kalmor_.Scan(addresses[i], addresses[end - 1]);
            i = end;
        }
    } catch (...) {
        Cancel();
        throw;
    }
    // An empty list would get no completion, so the pass ends at once.
    if (expected_ == 0) Over();
}

void TScanWatch::Cancel() {
    running_ = false;
    Detach();
}

void TScanWatch::Detach() {
    timer_->stop();
    kalmor_.RemoveLink(&managerLink_);
    if (bus_ != nullptr) {
        bus_->RemoveLink(&busLink_);
        bus_->UnwatchDestruction(this);
        bus_ = nullptr;
    }
}

void TScanWatch::Received(const TPacket& packet) {
    if (!running_ || packet.Rtr() || !packet.HasCommand() || packet.Command() != cmd::kModuleType)
        return;
    answered_.set(packet.Address());
    quietMs_ = 0;
}

void TScanWatch::Tick() {
    if (!running_ || !AllWritten()) return;
    quietMs_ += kTickMs;
    afterLastMs_ += kTickMs;
    // An answer sets quietMs_ back to zero, but not afterLastMs_, so a steady flow of answers
    // still ends at the bound.
    if (quietMs_ >= kQuietMs || afterLastMs_ >= boundMs_) Over();
}

void TScanWatch::Over() {
    Cancel();
    if (OnOver) OnOver();
}

}  // namespace kalmor
