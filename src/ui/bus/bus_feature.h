#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

#include "bus/bus_link.h"
#include "bus/interface_ports.h"
#include "bus/link_handle.h"
#include "model/kalmor.h"
#include "ui/frame/workbench.h"

class QLabel;

namespace kalmor {

class TAbstractBus;
class TBusErrorForm;
class TLoggingPage;
class TUsbMonitor;

// The main window's side of the bus: connecting and disconnecting, what the window shows of the
// connection (the tool bar's label, the status bar's panels, the "Logging" page), and the faults
// the transports report.
class TBusFeature : public QObject, public TFeature {
    Q_OBJECT
public:
    explicit TBusFeature(TWorkbench& workbench);
    ~TBusFeature() override;

    // How to reach the bus: a serial port, or a relay server.
    struct TConnectionChoice {
        bool tcp = false;
        QString port;  // the serial port's name
        QString host;
        int tcpPort = 0;
    };
    // Points the monitor at the chosen transport and opens it; a failure is reported in a box.
    // A network connection may still be under way when this returns.
    void Connect(const TConnectionChoice& choice);
    // Closes the active transport (the user's wish, or the project closing).
    void CloseBus();
    bool Connecting() const { return connecting_; }

    // The bus error window made at start-up; the feature makes its own when none was given.
    void SetBusErrorForm(TBusErrorForm* form) { busErrorForm_ = form; }
    TBusErrorForm& BusErrorForm();
    TLoggingPage& LoggingPage() const { return *logging_; }
    QLabel& ConnectedLabel() const { return *connectedLabel_; }

    // Seams for tests: where the connection dialog learns of bus interfaces.
    std::function<std::unique_ptr<TUsbMonitor>()> MakeUsbMonitor;
    TPortEnumerator Ports;

private:
    void BuildWidgets();
    void AttachBus();
    void RegisterCommands();
    void ConnectCommand();
    void BusStateChanged();
    void BusError(const QString& message);
    void ConnectFailed(const QString& message);
    void BusDisconnected();
    void ReportLostConnection();
    void UpdateConnectedLabel();
    void UpdateStatusBar();

    TWorkbench& workbench_;
    TProject& project_;
    TBusLink busLink_;
    TLinkHandle<TAbstractBus, TBusLink> serialLinked_;
    TLinkHandle<TAbstractBus, TBusLink> tcpLinked_;
    TKalmorLink link_;
    TLinkHandle<TKalmor, TKalmorLink> linked_;
    bool connecting_ = false;
    bool closingOnPurpose_ = false;
    QLabel* connectedLabel_ = nullptr;
    QLabel* busPanel_ = nullptr;
    QLabel* bufferPanel_ = nullptr;
    TLoggingPage* logging_ = nullptr;
    // Whether the interface reported its state since the connection was made: until then the
    // status bar knows nothing, whatever an earlier connection left behind.
    bool statusKnown_ = false;
    // The connection made last in this run, which the connection dialog offers again.
    std::optional<TConnectionChoice> lastChoice_;
    TBusErrorForm* busErrorForm_ = nullptr;
    std::unique_ptr<TBusErrorForm> ownBusErrorForm_;
};

// Registers the feature above.
void RegisterBus(TWorkbench& workbench);

}  // namespace kalmor
