// The main window's side of the bus: connecting and disconnecting, what the window shows of the
// connection, and the faults the transports report.
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>

#include "bus/serial_bus.h"
#include "bus/tcp_bus.h"
#include "bus/usb_manager.h"
#include "project/project.h"
#include "ui/main/application.h"
#include "ui/main/commands.h"
#include "ui/main/help_window.h"
#include "ui/main/main_form.h"
#include "ui/main/message_service.h"
#include "ui/main/nav_tree_model.h"
#include "ui/tools/bus_error_form.h"
#include "ui/tools/connection_dialog.h"
#include "ui/tools/logging_page.h"
#include "ui/tools/packet_monitor.h"
#include "version.h"

namespace kalmor {

namespace {

const QString kCouldNotConnect = QStringLiteral(
    "Could not connect. Make sure the port exists\nand is not occupied by another application.");
const QString kConnectionLost = QStringLiteral("Connection to the bus interface was lost.");
constexpr int kStatusMessageMs = 10000;
constexpr int kStatusPanelWidth = 100;

}  // namespace

// Creates the two connection labels under the names that kMainBar lists, so that FillToolBar can
// place them on the main tool bar. It also adds the logging page as a hidden tab, which
// BusStateChanged shows only while connected, and adds the two status bar panels that
// UpdateStatusBar fills.
void TMainForm::BuildBusWidgets() {
    auto* connectedTo = new QLabel(QStringLiteral("Connected to:"), this);
    connectedTo->setObjectName(QStringLiteral("lblConnectedTo"));
    connectedTo->setContentsMargins(8, 0, 4, 0);
    connectedLabel_ = new QLabel(this);
    connectedLabel_->setObjectName(QStringLiteral("lblConnected"));
    connectedLabel_->setContentsMargins(0, 0, 8, 0);
    commands_->RegisterWidget(QStringLiteral("lblConnectedTo"), connectedTo);
    commands_->RegisterWidget(QStringLiteral("lblConnected"), connectedLabel_);

    logging_ = new TLoggingPage(workspace_);
    logging_->OnHelp = [this](int topic) { ShowHelp(topic); };
    workspace_->addTab(logging_, QStringLiteral("Logging"));
    // Hidden at start, because no bus is connected yet.
    workspace_->setTabVisible(workspace_->indexOf(logging_), false);

    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    // Takes the address of each member pointer, so that each one is assigned in place, and gives
    // both panels the same fixed width at the permanent, right-hand end of the bar.
    for (QLabel** panel : {&busPanel_, &bufferPanel_}) {
        *panel = new QLabel(statusBar());
        (*panel)->setFixedWidth(kStatusPanelWidth);
        statusBar()->addPermanentWidget(*panel);
    }
    busPanel_->setObjectName(QStringLiteral("pnlBusState"));
    bufferPanel_->setObjectName(QStringLiteral("pnlBufferState"));
}

// One busLink_ is added to both the serial and the TCP transport, so these handlers get events
// from whichever of the two is in use. The bus pointer that each event passes in is ignored.
void TMainForm::AttachBus() {
    busLink_.OnConnect = [this](TAbstractBus*) {
        // Cleared before BusStateChanged, so that the label and the commands show the connected
        // state and not "Connecting".
        connecting_ = false;
        BusStateChanged();
    };
    busLink_.OnDisconnect = [this](TAbstractBus*) { BusDisconnected(); };
    busLink_.OnConnectFailed = [this](TAbstractBus*, const QString& message) {
        ConnectFailed(message);
    };
    busLink_.OnError = [this](TAbstractBus*, const QString& message) { BusError(message); };
    project_->SerialBus()->AddLink(&busLink_);
    project_->TcpBus()->AddLink(&busLink_);
    // The handshake is the product name and the version, joined by one space.
    project_->TcpBus()->SetHandshake(
        QStringLiteral("%1 %2").arg(QString::fromUtf8(kProductName), QString::fromUtf8(kVersion)));
    // Interface status goes to the bus error form, which is created on first use, and then the
    // commands are asked to re-evaluate their state.
    link_.OnBusStatus = [this](TKalmor*, bool busActive, bool bufferFull) {
        BusErrorForm().BusStatus(busActive, bufferFull);
        commands_->RequestUpdate();
    };
}

void TMainForm::RegisterBusCommands() {
    // Connect can be used only with an open project and no attempt under way. Its second condition
    // is !Connected(), the opposite of Disconnect's Connected().
    commands_->Register({"actConnect",
                         "Co&nnect",
                         {},
                         [this] { return IsOpen() && !connecting_; },
                         [this] { return !Connected(); },
                         [this] { ConnectCommand(); }});
    commands_->Register({"actDisconnect",
                         "&Disconnect",
                         {},
                         {},
                         [this] { return Connected(); },
                         [this] { CloseBus(); }});
}

bool TMainForm::Connected() const {
    return project_->Connected();
}

// If busErrorForm_ is already set, that form is returned as it is. Otherwise a form is made once
// and kept in ownBusErrorForm_, which owns it, and each later call returns the same one.
TBusErrorForm& TMainForm::BusErrorForm() {
    if (busErrorForm_ == nullptr) {
        ownBusErrorForm_ = std::make_unique<TBusErrorForm>(this);
        busErrorForm_ = ownBusErrorForm_.get();
        busErrorForm_->OnHelp = [this](int topic) { ShowHelp(topic); };
    }
    return *busErrorForm_;
}

void TMainForm::ConnectCommand() {
    // The USB monitor and the port enumerator fall back to the system ones when the hooks
    // MakeUsbMonitor and Ports are empty.
    TConnectionDialog dialog(settings_,
                             MakeUsbMonitor ? MakeUsbMonitor() : CreateSystemUsbMonitor(),
                             Ports ? Ports : TPortEnumerator(SystemSerialPorts), this);
    dialog.OnHelp = [this](int topic) { ShowHelp(topic); };
    dialog.UsbManager().OnError = [](const QString& message) { ShowError(message); };
    // A cancelled dialog leaves the current bus and its state untouched.
    if (Messages().ExecDialog(dialog) != QDialog::Accepted) return;
    Connect({dialog.TcpChosen(), dialog.PortName(), dialog.Host(), dialog.TcpPort()});
}

// Picks and configures the chosen transport and makes it the project's bus. It marks the attempt
// as under way before Open, so the label reads "Connecting" and Connect is disabled. The outcome
// then comes from OnConnect or OnConnectFailed, or from an exception that Open throws at once.
void TMainForm::Connect(const TConnectionChoice& choice) {
    try {
        TAbstractBus* bus = nullptr;
        if (choice.tcp) {
            project_->TcpBus()->SetPort(choice.tcpPort);
            project_->TcpBus()->SetHost(choice.host);
            bus = project_->TcpBus();
        } else {
            project_->SerialBus()->SetPort(choice.port);
            bus = project_->SerialBus();
        }
        project_->SetBus(bus);
        // Before Open: the interface status request goes out inside the connect notification.
        logging_->Monitor().SetBus(bus);
        // Set before Open: a connect or connect-failed event raised inside Open then finds the
        // attempt under way and clears it.
        connecting_ = true;
        UpdateConnectedLabel();
        commands_->RequestUpdate();
        bus->Open();
    } catch (const std::exception& e) {
        connecting_ = false;
        UpdateConnectedLabel();
        commands_->RequestUpdate();
        ShowError(kCouldNotConnect, QString::fromUtf8(e.what()));
    }
}

// Does nothing with no bus, or with a bus that is neither connected nor connecting.
// closingOnPurpose_ is set only around Close, so a disconnect event raised inside Close is not
// reported as a lost connection. BusStateChanged runs afterwards in any case, even if Close raised
// no event.
void TMainForm::CloseBus() {
    TAbstractBus* bus = project_->Bus();
    if (bus == nullptr || (!bus->Connected() && !connecting_)) return;
    closingOnPurpose_ = true;
    connecting_ = false;  // an attempt ended by the user is no failure
    bus->Close();
    closingOnPurpose_ = false;
    BusStateChanged();
}

// Ignored when no attempt is under way, for example after CloseBus has already ended the attempt.
// This way one failure shows only one box.
void TMainForm::ConnectFailed(const QString& message) {
    if (!connecting_) return;
    connecting_ = false;
    BusStateChanged();
    ShowError(kCouldNotConnect, message);
}

// The text is compared exactly with kConnectionLost. A match goes to the status bar and not to an
// error box, so the transport's text must equal that string character for character.
void TMainForm::BusError(const QString& message) {
    // While connecting, the outcome comes from the connect and connect-failed events.
    if (connecting_) return;
    if (message == kConnectionLost) {
        ReportLostConnection();
        return;
    }
    ShowError(message);
}

// A disconnect during a connect attempt is left to the connect-failed path. Only one that is
// neither intended nor part of an attempt is reported as lost.
void TMainForm::BusDisconnected() {
    if (!closingOnPurpose_ && !connecting_) ReportLostConnection();
    BusStateChanged();
}

void TMainForm::ReportLostConnection() {
    statusBar()->showMessage(kConnectionLost, kStatusMessageMs);
}

// Brings the packet monitor, the logging tab, the tree, the label and the commands in line with
// the current bus. The auto-write warning is queued and not shown here.
void TMainForm::BusStateChanged() {
    logging_->Monitor().SetBus(project_->Bus());
    const bool connected = Connected();
    workspace_->setTabVisible(workspace_->indexOf(logging_), connected);
    treeModel_->RefreshAll();
    UpdateConnectedLabel();
    commands_->RequestUpdate();
    if (connected) WarnOfAutoWrite();
}

// The branches are checked in order: a TCP attempt, then a connected TCP bus, then any other
// connected bus. A serial bus that is still connecting therefore falls through to "Working
// offline". Example: host "plc" on port 5000 while connecting gives "Connecting to plc (5000)...",
// and serial port "com3" when connected gives "Port COM3".
void TMainForm::UpdateConnectedLabel() {
    const TAbstractBus* bus = project_->Bus();
    const TTcpBus* tcp = project_->TcpBus();
    QString text = QStringLiteral("Working offline");
    if (bus != nullptr && bus == tcp && connecting_)
        text = QStringLiteral("Connecting to %1 (%2)...").arg(tcp->Host()).arg(tcp->Port());
    else if (bus != nullptr && bus->Connected() && bus == tcp)
        text = QStringLiteral("%1 (%2)").arg(tcp->Host()).arg(tcp->Port());
    else if (bus != nullptr && bus->Connected())
        text = QStringLiteral("Port %1").arg(project_->SerialBus()->Port().toUpper());
    connectedLabel_->setText(text);
}

// Shows the project's bus activity and buffer flags as the text of the two fixed panels.
void TMainForm::UpdateStatusBar() {
    busPanel_->setText(project_->BusActive() ? QStringLiteral("Bus Active")
                                             : QStringLiteral("Bus Off"));
    bufferPanel_->setText(project_->BufferFull() ? QStringLiteral("Buffer Full")
                                                 : QStringLiteral("Receive Ready"));
}

}  // namespace kalmor
