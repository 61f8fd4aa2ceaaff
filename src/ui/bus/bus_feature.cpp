/*
 * Wires the main window to the project's serial and TCP transports. It builds the connection
 * label, the status bar panels and the hidden Logging tab, attaches callbacks to both transports
 * and to the project's interface reports, and registers the Connect and Disconnect commands.
 * Connect records the choice, then configures and opens one transport with connecting_ set. The
 * transport's connect, connect-failed, error and disconnect callbacks clear or check that flag and
 * funnel into BusStateChanged, which refreshes the monitor, tab, navigation tree, label and
 * commands. The status bar panels are redrawn from the command table's update hook and stay blank
 * until an interface report on a live connection sets statusKnown_.
 */
#include "ui/bus/bus_feature.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTabWidget>

#include "bus/serial_bus.h"
#include "bus/tcp_bus.h"
#include "bus/usb_manager.h"
#include "project/project.h"
#include "ui/bus/bus_error_form.h"
#include "ui/bus/connection_dialog.h"
#include "ui/bus/logging_page.h"
#include "ui/bus/packet_monitor.h"
#include "ui/frame/application.h"
#include "ui/frame/commands.h"
#include "ui/frame/message_service.h"
#include "ui/navigation/nav_tree_model.h"
#include "ui/navigation/navigation_panel.h"
#include "version.h"

namespace kalmor {

namespace {

// Used both when Open throws and for connect failures reported later, so both carry the same
// heading.
const QString kCouldNotConnect = QStringLiteral(
    "Could not connect. Make sure the port exists\nand is not occupied by another application.");
// BusError also compares incoming messages against this text: a transport error with exactly this
// text counts as a lost connection and goes to the status bar rather than a box.
const QString kConnectionLost = QStringLiteral("Connection to the bus interface was lost.");
constexpr int kStatusMessageMs = 10000;
constexpr int kStatusPanelWidth = 100;

// Names keep their case where the system's port names are case-sensitive (device paths).
QString ShownPortName(const QString& port) {
    // Where port names ignore case, com3 is shown as COM3; elsewhere a path such as /dev/ttyUSB0
    // is shown unchanged.
    return PortNamesIgnoreCase() ? port.toUpper() : port;
}

}  // namespace

TBusFeature::TBusFeature(TWorkbench& workbench)
    : workbench_(workbench), project_(workbench.Project()) {
    // Widgets are built first because the bus callbacks and BusStateChanged below write to them.
    BuildWidgets();
    AttachBus();
    RegisterCommands();
    // Closing the project closes the bus through the same path as the Disconnect command.
    workbench_.Follow(TWorkbenchEvent::weProjectClosing, [this] { CloseBus(); });
    // The command table's update pass also redraws the status bar panels; the destructor clears
    // this hook because it captures this.
    workbench_.Commands().OnUpdate = [this] { UpdateStatusBar(); };
    // Brings the label, tab and commands in line with whatever bus state the project starts with.
    BusStateChanged();
}

TBusFeature::~TBusFeature() {
    workbench_.Commands().OnUpdate = nullptr;
}

void TBusFeature::BuildWidgets() {
    QMainWindow& window = workbench_.Window();
    auto* connectedTo = new QLabel(QStringLiteral("Connected to:"), &window);
    connectedTo->setObjectName(QStringLiteral("lblConnectedTo"));
    connectedTo->setContentsMargins(8, 0, 4, 0);
    connectedLabel_ = new QLabel(&window);
    connectedLabel_->setObjectName(QStringLiteral("lblConnected"));
    connectedLabel_->setContentsMargins(0, 0, 8, 0);
    workbench_.Commands().RegisterWidget(QStringLiteral("lblConnectedTo"), connectedTo);
    workbench_.Commands().RegisterWidget(QStringLiteral("lblConnected"), connectedLabel_);

    QTabWidget& workspace = workbench_.Workspace();
    logging_ = new TLoggingPage(&workspace);
    workspace.addTab(logging_, QStringLiteral("Logging"));
    // The Logging tab exists from the start but stays hidden until BusStateChanged sees a
    // connection.
    workspace.setTabVisible(workspace.indexOf(logging_), false);

    QStatusBar* status = window.statusBar();
    status->setObjectName(QStringLiteral("StatusBar"));
    // Both panels get the same fixed width, so the status bar does not shift as their text
    // changes.
    for (QLabel** panel : {&busPanel_, &bufferPanel_}) {
        *panel = new QLabel(status);
        (*panel)->setFixedWidth(kStatusPanelWidth);
        status->addPermanentWidget(*panel);
    }
    busPanel_->setObjectName(QStringLiteral("pnlBusState"));
    bufferPanel_->setObjectName(QStringLiteral("pnlBufferState"));
}

void TBusFeature::AttachBus() {
    busLink_.OnConnect = [this](TAbstractBus*) {
        // Cleared before the refresh, so the label switches from the connecting text to the
        // connected one.
        connecting_ = false;
        BusStateChanged();
    };
    busLink_.OnDisconnect = [this](TAbstractBus*) { BusDisconnected(); };
    busLink_.OnConnectFailed = [this](TAbstractBus*, const QString& message) {
        ConnectFailed(message);
    };
    busLink_.OnError = [this](TAbstractBus*, const QString& message) { BusError(message); };
    // Both transports report into the one busLink_, and the callbacks ignore which transport is
    // calling.
    serialLinked_.Attach(project_.SerialBus(), &busLink_);
    tcpLinked_.Attach(project_.TcpBus(), &busLink_);
    project_.TcpBus()->SetHandshake(
        QStringLiteral("%1 %2").arg(QString::fromUtf8(kProductName), QString::fromUtf8(kVersion)));
    link_.OnBusStatus = [this](TKalmor*, bool busActive, bool bufferFull) {
        // A report that arrives while not connected leaves the status unknown and the error window
        // untouched; the update request below then redraws or clears the panels either way.
        statusKnown_ = workbench_.Connected();
        if (statusKnown_) BusErrorForm().BusStatus(busActive, bufferFull);
        workbench_.Commands().RequestUpdate();
    };
    linked_.Attach(&project_, &link_);
}

void TBusFeature::RegisterCommands() {
    TCommandTable& commands = workbench_.Commands();
    // Connect is blocked while an attempt is under way and its second condition depends on there
    // being no connection; Disconnect depends only on there being one.
    commands.Register({"actConnect",
                       "Co&nnect",
                       {},
                       [this] { return project_.IsOpen() && !connecting_; },
                       [this] { return !workbench_.Connected(); },
                       [this] { ConnectCommand(); }});
    commands.Register({"actDisconnect",
                       "&Disconnect",
                       {},
                       {},
                       [this] { return workbench_.Connected(); },
                       [this] { CloseBus(); }});
}

TBusErrorForm& TBusFeature::BusErrorForm() {
    // The window is made on first use only when SetBusErrorForm supplied none; it is parented to
    // the main window and also held by the unique_ptr.
    if (busErrorForm_ == nullptr) {
        ownBusErrorForm_ = std::make_unique<TBusErrorForm>(&workbench_.Window());
        busErrorForm_ = ownBusErrorForm_.get();
    }
    return *busErrorForm_;
}

void TBusFeature::ConnectCommand() {
    // Each test seam is used when set; otherwise the system USB monitor and the system serial port
    // listing are used.
    TConnectionDialog dialog(
        workbench_.Settings(), MakeUsbMonitor ? MakeUsbMonitor() : CreateSystemUsbMonitor(),
        Ports ? Ports : TPortEnumerator(SystemSerialPorts), &workbench_.Window());
    // The watcher reports from its own notification: the box waits until that has returned.
    dialog.UsbManager().OnError = [this](const QString& message) {
        workbench_.ReportLater(message);
    };
    // A choice from earlier in this run overrides what the dialog loaded from the settings.
    if (lastChoice_)
        dialog.Preset(lastChoice_->tcp, lastChoice_->port, lastChoice_->host, lastChoice_->tcpPort);
    // A cancelled dialog leaves the bus untouched.
    if (Messages().ExecDialog(dialog) != QDialog::Accepted) return;
    Connect({dialog.TcpChosen(), dialog.PortName(), dialog.Host(), dialog.TcpPort()});
}

void TBusFeature::Connect(const TConnectionChoice& choice) {
    // Recorded before trying, so a failed attempt is still offered the next time.
    lastChoice_ = choice;
    // Status from a previous connection is forgotten, so the panels stay blank until the new
    // interface reports.
    statusKnown_ = false;
    project_.ResetBusStatus();
    try {
        TAbstractBus* bus = nullptr;
        if (choice.tcp) {
            project_.TcpBus()->SetPort(choice.tcpPort);
            project_.TcpBus()->SetHost(choice.host);
            bus = project_.TcpBus();
        } else {
            project_.SerialBus()->SetPort(choice.port);
            bus = project_.SerialBus();
        }
        project_.SetBus(bus);
        // Before Open: the interface status request goes out inside the connect notification.
        logging_->Monitor().SetBus(bus);
        connecting_ = true;
        UpdateConnectedLabel();
        workbench_.Commands().RequestUpdate();
        bus->Open();
    } catch (const std::exception& e) {
        // An exception from configuration or Open lands here: the label falls back and the failure
        // is shown in a box at once.
        connecting_ = false;
        UpdateConnectedLabel();
        workbench_.Commands().RequestUpdate();
        ShowError(kCouldNotConnect, QString::fromUtf8(e.what()));
    }
}

void TBusFeature::CloseBus() {
    TAbstractBus* bus = project_.Bus();
    // Nothing happens without a bus, or when it is neither connected nor connecting; for example,
    // a second Disconnect after the first does nothing.
    if (bus == nullptr || (!bus->Connected() && !connecting_)) return;
    // closingOnPurpose_ is set only around Close, so a disconnect notification raised inside Close
    // is not reported as a lost connection.
    closingOnPurpose_ = true;
    connecting_ = false;  // an attempt ended by the user is no failure
    bus->Close();
    closingOnPurpose_ = false;
    BusStateChanged();
}

// Reported after the transport's notification has returned: a box inside it would suspend the
// transport's own work (the serial transport's sends wait on the main thread).
void TBusFeature::ConnectFailed(const QString& message) {
    // A failure that arrives after the user ended the attempt (CloseBus cleared connecting_) is
    // dropped.
    if (!connecting_) return;
    connecting_ = false;
    BusStateChanged();
    workbench_.ReportLater(kCouldNotConnect, message);
}

void TBusFeature::BusError(const QString& message) {
    // While connecting, the outcome comes from the connect and connect-failed events.
    if (connecting_) return;
    // Matched by exact text against the constant above; any other message is reported in a box
    // later.
    if (message == kConnectionLost) {
        ReportLostConnection();
        return;
    }
    workbench_.ReportLater(message);
}

void TBusFeature::BusDisconnected() {
    // A loss is reported only when neither the user nor a connect attempt ended the link; the
    // state refresh runs in every case.
    if (!closingOnPurpose_ && !connecting_) ReportLostConnection();
    BusStateChanged();
}

void TBusFeature::ReportLostConnection() {
    workbench_.Window().statusBar()->showMessage(kConnectionLost, kStatusMessageMs);
}

void TBusFeature::BusStateChanged() {
    // The monitor follows the project's current bus, which may be null after closing.
    logging_->Monitor().SetBus(project_.Bus());
    const bool connected = workbench_.Connected();
    if (!connected) {
        // Losing the connection forgets the interface status and withdraws any pending error
        // window, without making the window if it was never made.
        statusKnown_ = false;
        if (busErrorForm_ != nullptr) busErrorForm_->Reset();
    }
    QTabWidget& workspace = workbench_.Workspace();
    workspace.setTabVisible(workspace.indexOf(logging_), connected);
    workbench_.Navigation().Model().RefreshAll();
    UpdateConnectedLabel();
    workbench_.Commands().RequestUpdate();
}

void TBusFeature::UpdateConnectedLabel() {
    const TAbstractBus* bus = project_.Bus();
    const TTcpBus* tcp = project_.TcpBus();
    QString text = QStringLiteral("Working offline");
    // The order picks one text: a TCP attempt under way first, then a connected TCP bus, then a
    // connected serial bus; a serial attempt still under way or any unconnected bus reads Working
    // offline. For example, host relay on port 5000 while connecting reads Connecting to relay
    // (5000)...
    if (bus != nullptr && bus == tcp && connecting_)
        text = QStringLiteral("Connecting to %1 (%2)...").arg(tcp->Host()).arg(tcp->Port());
    else if (bus != nullptr && bus->Connected() && bus == tcp)
        text = QStringLiteral("%1 (%2)").arg(tcp->Host()).arg(tcp->Port());
    else if (bus != nullptr && bus->Connected())
        text = QStringLiteral("Port %1").arg(ShownPortName(project_.SerialBus()->Port()));
    connectedLabel_->setText(text);
}

void TBusFeature::UpdateStatusBar() {
    // Both panels stay blank until an interface report arrives on a live connection.
    if (!statusKnown_ || !workbench_.Connected()) {
        busPanel_->clear();
        bufferPanel_->clear();
        return;
    }
    busPanel_->setText(project_.BusActive() ? QStringLiteral("Bus Active")
                                            : QStringLiteral("Bus Off"));
    bufferPanel_->setText(project_.BufferFull() ? QStringLiteral("Buffer Full")
                                                : QStringLiteral("Receive Ready"));
}

void RegisterBus(TWorkbench& workbench) {
    workbench.AddFeature(std::make_unique<TBusFeature>(workbench));
}

}  // namespace kalmor
