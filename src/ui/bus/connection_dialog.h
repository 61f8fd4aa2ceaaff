#pragma once

#include <functional>
#include <memory>

#include <QDialog>
#include <QString>

#include "bus/interface_ports.h"
#include "bus/usb_manager.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kalmor {

class TApplicationSettings;

// Asks how to reach the bus: a bus interface on a serial port, or a relay server over TCP. The
// list of interface ports follows what is plugged in while the dialog is open. The last choice
// is kept in the settings, also when the user cancels. Shown modally through the message seam;
// the caller reads the choice after it closed with Accepted and applies it to the transports.
class TConnectionDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpTopic = 120;

    explicit TConnectionDialog(TApplicationSettings& settings,
                               std::unique_ptr<TUsbMonitor> monitor = CreateSystemUsbMonitor(),
                               TPortEnumerator ports = SystemSerialPorts,
                               QWidget* parent = nullptr);
    ~TConnectionDialog() override;

    // The choice, meaningful once the dialog was accepted.
    bool TcpChosen() const;
    QString PortName() const;
    QString Host() const;
    // The TCP port as typed; 0 when it is no number (accepting refuses that).
    int TcpPort() const;

    // Shows this choice instead of the stored one (the connection made last in this run, such as
    // a demo's relay on a port of its own).
    void Preset(bool tcp, const QString& portName, const QString& host, int tcpPort);

    // The watcher of plugged devices; the owner routes its faults (OnError) where it wants them.
    TUsbManager& UsbManager() { return *usb_; }
    // Typed port names turn to upper case where port names ignore case; a case-sensitive device
    // path would no longer open.
    void SetUpperCaseTypedPorts(bool on) { upperCaseTypedPorts_ = on; }

    // Checks the entries before an accepting close and stays open on a fault; stores the
    // choice in the settings at every close.
    void done(int result) override;

private:
    bool upperCaseTypedPorts_ = PortNamesIgnoreCase();
    void RefreshPorts();
    void UpdateEnabledStates();
    bool Validate();
    void StoreSettings();

    TApplicationSettings& settings_;
    TPortEnumerator ports_;
    QRadioButton* chkCable_;
    QComboBox* cbPort_;
    QRadioButton* chkTcp_;
    QLineEdit* txtTcpHost_;
    QLineEdit* txtTcpPort_;
    QPushButton* btnConnect_;
    std::unique_ptr<TUsbManager> usb_;  // last: its events use the widgets above
};

}  // namespace kalmor
