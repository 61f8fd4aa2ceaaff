#include "bus/serial_bus.h"

#include <utility>

#include <QMetaObject>

#include "bus/bus_error.h"
#include "bus/dispatcher.h"
#include "bus/receive_loop.h"

namespace kalmor {

namespace {
const char* const kPortClosed = "Send failed. Port is closed.";
const char* const kConnectionLost = "Connection to the bus interface was lost.";
}  // namespace

TSerialBus::TSerialBus() : port_(std::make_unique<QSerialPort>()) {
    SetAsyncDelay(kDefaultAsyncDelay);
    ConfigurePort();
    QObject::connect(port_.get(), &QSerialPort::readyRead, [this] { OnReadyRead(); });
    QObject::connect(
        port_.get(), &QSerialPort::errorOccurred,
        [this](QSerialPort::SerialPortError error) { Guarded([&] { OnPortError(error); }); });
}

TSerialBus::~TSerialBus() {
    // No notifications from a transport that is going away, and nothing more written.
    QObject::disconnect(port_.get(), nullptr, nullptr, nullptr);
    closing_ = true;
    if (dispatcher_) dispatcher_->Clear();
    dispatcher_.reset();
    port_->close();
}

void TSerialBus::ConfigurePort() {
    port_->setBaudRate(kDefaultBaudRate);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    // Qt's own read buffer is unbounded and drained on every readyRead, so a large backlog in
    // the driver is never refused.
}

void TSerialBus::SetModemLines() {
    // Qt sets the lines only on an open port. A pseudo-terminal has no modem lines and refuses
    // both: that is no fault of the connection.
    ignorePortErrors_ = true;
    port_->setDataTerminalReady(false);
    port_->setRequestToSend(true);
    ignorePortErrors_ = false;
    port_->clearError();
}

void TSerialBus::Open() {
    if (closeDeferred_) {
        reopenDeferred_ = true;
        return;
    }
    if (port_->isOpen()) return;
    // The dispatcher comes first, so the status request queued on connect has a queue to go to.
    dispatcher_ = std::make_unique<TDispatcher>(
        *this, [this](const std::function<void()>& step) { RunSendStep(step); });
    port_->setPortName(portName_);
    if (!port_->open(QIODevice::ReadWrite)) {
        dispatcher_.reset();  // no worker is left behind
        const QString text = port_->errorString();
        port_->clearError();
        throw EBusError(text.toStdString());
    }
    lost_ = false;
    SetModemLines();
    NotifyConnect();
}

void TSerialBus::Close() {
    if (closing_) return;
    if (closeDeferred_) {
        reopenDeferred_ = false;
        return;
    }
    if (!port_->isOpen()) return;
    if (inSendStep_) {
        DeferClose();
        return;
    }
    ClosePort();
    NotifyDisconnect();
}

void TSerialBus::ClosePort() {
    closing_ = true;
    closeDeferred_ = false;
    // A lost port takes its queue with it; a normal close may still write the one request
    // whose pause has already run.
    if (lost_ && dispatcher_) dispatcher_->Clear();
    dispatcher_.reset();
    port_->close();
    port_->clearError();
    closing_ = false;
}

void TSerialBus::DeferClose() {
    // The worker waits for the running send step; destroying the dispatcher now would wait for
    // the worker in turn. The queue goes now, the port once the step has returned.
    closeDeferred_ = true;
    if (dispatcher_) dispatcher_->Clear();
}

void TSerialBus::FinishDeferredClose() {
    if (!closeDeferred_) return;
    const bool lost = lost_;
    const bool reopen = std::exchange(reopenDeferred_, false);
    ClosePort();
    lost_ = false;
    Guarded([this] { NotifyDisconnect(); });
    if (lost) {
        ReportError(QString::fromLatin1(kConnectionLost));
        Guarded([this] { NotifyConnectionLost(); });
    }
    if (reopen) Guarded([this] { Open(); });
}

void TSerialBus::RunSendStep(const std::function<void()>& step) {
    inSendStep_ = true;
    Guarded([&] {
        try {
            step();
        } catch (const EBusError&) {
            if (!lost_) throw;  // a lost port is reported once, when it is closed
        }
    });
    inSendStep_ = false;
    // Queued rather than run here: the worker is still waiting for this step to be marked done.
    if (closeDeferred_)
        QMetaObject::invokeMethod(
            port_.get(), [this] { Guarded([this] { FinishDeferredClose(); }); },
            Qt::QueuedConnection);
}

bool TSerialBus::Connected() const {
    return port_->isOpen() && !closeDeferred_;
}

void TSerialBus::Send(const TPacket& packet, TSendCallback callback) {
    if (!Connected() || !dispatcher_) return;
    dispatcher_->Enqueue(packet, std::move(callback));
}

void TSerialBus::SendImmediate(const TPacket& packet) {
    if (!port_->isOpen()) throw EBusError(kPortClosed);
    if (lost_) throw EBusError(kConnectionLost);
    TPacket copy = packet.Clone();
    const TPacket::Frame& frame = copy.Encode();
    writing_ = true;
    writeError_.clear();
    const qint64 written = port_->write(reinterpret_cast<const char*>(frame.data()), copy.Size());
    // Hand the frame to the driver now rather than from the event loop, so the pacing holds
    // on the wire and a failed write is known here.
    port_->flush();
    writing_ = false;
    if (lost_) throw EBusError(kConnectionLost);
    if (written != copy.Size() || !writeError_.isEmpty())
        throw EBusError((writeError_.isEmpty() ? port_->errorString() : writeError_).toStdString());
    NotifySent(copy);
}

bool TSerialBus::HasPendingSends() const {
    return dispatcher_ && dispatcher_->Pending();
}

void TSerialBus::CancelPending() {
    if (dispatcher_) dispatcher_->Clear();
}

void TSerialBus::OnReadyRead() {
    if (closeDeferred_) return;
    // Everything waiting is read, piece by piece, so no amount of waiting bytes is an overflow.
    ReceiveAll(
        *port_, parser_, kReadPieceSize,
        [this](const std::function<void()>& body) { Guarded(body); },
        [this](const TPacket& packet) { NotifyReceive(packet); });
}

void TSerialBus::OnPortError(QSerialPort::SerialPortError error) {
    if (error == QSerialPort::NoError || ignorePortErrors_ || closing_ || !port_->isOpen()) return;
    const QString text = port_->errorString();
    port_->clearError();  // emits NoError, which comes back here and is ignored
    if (error == QSerialPort::ReadError || error == QSerialPort::ResourceError) {
        LosePort();
    } else if (writing_) {
        writeError_ = text;  // SendImmediate raises it
    } else {
        ReportError(text);
    }
}

void TSerialBus::LosePort() {
    // An unplugged interface (or a closed pseudo-terminal) keeps reporting errors while the port
    // stays open: close it once, drop the queue, and let the user open it again later.
    if (lost_) return;
    lost_ = true;
    if (inSendStep_ || closeDeferred_) {
        DeferClose();
        return;
    }
    ClosePort();
    lost_ = false;
    Guarded([this] { NotifyDisconnect(); });
    ReportError(QString::fromLatin1(kConnectionLost));
    Guarded([this] { NotifyConnectionLost(); });
}

}  // namespace kalmor
