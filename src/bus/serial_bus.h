#pragma once

#include <functional>
#include <memory>

#include <QSerialPort>
#include <QString>

#include "bus/abstract_bus.h"
#include "bus/packet_parser.h"

namespace kalmor {

class TDispatcher;

// Reaches the bus through the bus interface's serial port (38400 baud, 8N1). Every Send is
// queued in the dispatcher, which exists exactly while the port is open and paces the writes.
class TSerialBus : public TAbstractBus {
public:
    static constexpr qint32 kDefaultBaudRate = 38400;
    static constexpr int kDefaultAsyncDelay = 50;
    static constexpr int kReadPieceSize = 1024;

    TSerialBus();
    ~TSerialBus() override;

    // A port name (COM3, ttyUSB0) or a device path such as a pseudo-terminal's.
    QString Port() const { return portName_; }
    void SetPort(const QString& name) { portName_ = name; }
    qint32 BaudRate() const { return port_->baudRate(); }
    void SetBaudRate(qint32 baud) { port_->setBaudRate(baud); }

    // Throws EBusError with the port's error text when the port can't be opened.
    void Open() override;
    void Close() override;
    bool Connected() const override;
    // Queues the packet; dropped without error or callback while the port is closed.
    void Send(const TPacket& packet, TSendCallback callback = {}) override;
    // Writes now; throws EBusError when the port is closed or the write fails.
    void SendImmediate(const TPacket& packet) override;
    void CancelPending() override;
    bool HasPendingSends() const override;

private:
    void ConfigurePort();
    void SetModemLines();
    void ClosePort();
    void DeferClose();
    void FinishDeferredClose();
    void RunSendStep(const std::function<void()>& step);
    void OnReadyRead();
    void OnPortError(QSerialPort::SerialPortError error);
    void LosePort();

    QString portName_;
    TPacketParser parser_;  // survives closing and reopening, with any partial frame
    std::unique_ptr<QSerialPort> port_;
    std::unique_ptr<TDispatcher> dispatcher_;
    bool inSendStep_ = false;      // the dispatcher's send step is running: Close must wait
    bool closing_ = false;         // ClosePort is running
    bool closeDeferred_ = false;   // Close was asked for inside the send step
    bool reopenDeferred_ = false;  // ... and Open after it
    bool lost_ = false;            // the port went away; reported once, when it is closed
    bool ignorePortErrors_ = false;
    bool writing_ = false;
    QString writeError_;
};

}  // namespace kalmor
