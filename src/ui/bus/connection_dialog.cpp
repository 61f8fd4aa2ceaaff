/*
 * Builds the modal connection dialog in which the user picks either a serial port or a TCP host
 * and port, with a painted bus picture down its left side. The constructor lays out the widgets,
 * fills the TCP fields and the method from the settings, and starts a USB manager whose arrival
 * and removal events refill the port list. Callers may override the fields with Preset and read
 * the result through TcpChosen, PortName, Host and TcpPort. done lets an accept through only after
 * Validate passes, then writes the chosen fields back into the settings.
 */
#include "ui/bus/connection_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "project/application_settings.h"
#include "ui/frame/application.h"
#include "ui/frame/help_button.h"
#include "ui/frame/message_service.h"

namespace kalmor {

namespace {

// A decoration down the left edge: a bus line with a few modules hanging off it.
class TLogoPanel : public QWidget {
public:
    // The fixed width keeps the picture from growing with the dialog; its height follows the
    // layout.
    explicit TLogoPanel(QWidget* parent) : QWidget(parent) { setFixedWidth(84); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by half a pixel so the antialiased edge of the rounded rectangle falls inside the
        // widget.
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient fill(area.topLeft(), area.bottomLeft());
        fill.setColorAt(0.0, QColor(0x2b, 0x5f, 0xa8));
        fill.setColorAt(1.0, QColor(0x12, 0x2f, 0x5c));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(area, 6, 6);

        // The bus line runs 24 pixels in from the left edge and from the top and bottom.
        const qreal busX = area.left() + 24;
        const qreal top = area.top() + 24;
        const qreal bottom = area.bottom() - 24;
        painter.setPen(QPen(QColor(0xf2, 0xf5, 0xfa), 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(busX, top), QPointF(busX, bottom));
        const int modules = 4;
        for (int i = 0; i < modules; ++i) {
            // Each module sits at the centre of one of four equal slices of the line; for example,
            // with top 24 and bottom 224 the first sits at 24 + 200 * 0.5 / 4 = 49.
            const qreal y = top + (bottom - top) * (i + 0.5) / modules;
            painter.setPen(QPen(QColor(0xf2, 0xf5, 0xfa), 2));
            painter.drawLine(QPointF(busX, y), QPointF(busX + 16, y));
            painter.setBrush(i % 2 == 0 ? QColor(0xf5, 0xb3, 0x2f) : QColor(0x8c, 0xd1, 0x7a));
            // A 26 by 18 box is vertically centred on the stub's height and starts where the
            // 16-pixel stub ends.
            painter.drawRoundedRect(QRectF(busX + 16, y - 9, 26, 18), 3, 3);
        }
    }
};

QLabel* CaptionFor(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

TConnectionDialog::TConnectionDialog(TApplicationSettings& settings,
                                     std::unique_ptr<TUsbMonitor> monitor, TPortEnumerator ports,
                                     QWidget* parent)
    : QDialog(parent), settings_(settings), ports_(std::move(ports)) {
    setObjectName(QStringLiteral("ConnectionDialog"));
    setWindowTitle(QStringLiteral("Establish a Kalmor connection"));

    auto* title = new QLabel(QStringLiteral("Please choose your connection method:"), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);

    chkCable_ = new QRadioButton(QStringLiteral("Direct cable (RS232/USB)"), this);
    chkCable_->setObjectName(QStringLiteral("chkCable"));
    chkCable_->setChecked(true);
    cbPort_ = new QComboBox(this);
    cbPort_->setObjectName(QStringLiteral("cbPort"));
    cbPort_->setEditable(true);
    // Typed names are taken as they stand: no completion against the list, no new list entries.
    cbPort_->setCompleter(nullptr);
    cbPort_->setInsertPolicy(QComboBox::NoInsert);
    cbPort_->setMinimumWidth(180);
    QLineEdit* portEdit = cbPort_->lineEdit();
    // When upperCaseTypedPorts_ is set, typing is raised to upper case in place with the cursor
    // kept where it was, so typing com1 gives COM1 with the cursor after the 1. textEdited fires
    // only for user edits, so the setText below does not trigger it again.
    connect(portEdit, &QLineEdit::textEdited, this, [this, portEdit](const QString& text) {
        if (!upperCaseTypedPorts_) return;
        const QString upper = text.toUpper();
        if (upper == text) return;
        const int cursor = portEdit->cursorPosition();
        portEdit->setText(upper);
        portEdit->setCursorPosition(cursor);
    });
    auto* hint = new QLabel(PortNamesIgnoreCase() ? QStringLiteral("Example: COM1, ..")
                                                  : QStringLiteral("Example: /dev/ttyUSB0, .."),
                            this);
    hint->setObjectName(QStringLiteral("lblPortHint"));

    chkTcp_ = new QRadioButton(QStringLiteral("Network connection (TCP/IP)"), this);
    chkTcp_->setObjectName(QStringLiteral("chkTcp"));
    txtTcpHost_ = new QLineEdit(this);
    txtTcpHost_->setObjectName(QStringLiteral("txtTcpHost"));
    txtTcpPort_ = new QLineEdit(this);
    txtTcpPort_->setObjectName(QStringLiteral("txtTcpPort"));

    // The group makes the two radio buttons exclusive; watching chkTcp_ alone is enough because it
    // toggles whenever either one is picked.
    auto* methods = new QButtonGroup(this);
    methods->addButton(chkCable_);
    methods->addButton(chkTcp_);
    connect(chkTcp_, &QRadioButton::toggled, this, [this] { UpdateEnabledStates(); });

    btnConnect_ = new QPushButton(QStringLiteral("Co&nnect"), this);
    btnConnect_->setObjectName(QStringLiteral("btnConnect"));
    btnConnect_->setDefault(true);
    // accept goes through the overridden done, which validates before the dialog closes.
    connect(btnConnect_, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QPushButton* help = AddHelpButton(*this, kHelpTopic);

    // The entries sit indented under their radio button.
    const int indent = 22;
    auto* cableGrid = new QGridLayout;
    cableGrid->setContentsMargins(indent, 0, 0, 0);
    cableGrid->addWidget(CaptionFor(QStringLiteral("Port:"), cbPort_, this), 0, 0);
    cableGrid->addWidget(cbPort_, 0, 1);
    cableGrid->addWidget(hint, 1, 1);
    auto* tcpGrid = new QGridLayout;
    tcpGrid->setContentsMargins(indent, 0, 0, 0);
    tcpGrid->addWidget(CaptionFor(QStringLiteral("Host:"), txtTcpHost_, this), 0, 0);
    tcpGrid->addWidget(txtTcpHost_, 0, 1);
    tcpGrid->addWidget(CaptionFor(QStringLiteral("Port:"), txtTcpPort_, this), 1, 0);
    tcpGrid->addWidget(txtTcpPort_, 1, 1);
    // Both captions' columns as wide as the wider one, so the entries line up.
    const int captionWidth = fontMetrics().horizontalAdvance(QStringLiteral("Host:")) + 12;
    cableGrid->setColumnMinimumWidth(0, captionWidth);
    tcpGrid->setColumnMinimumWidth(0, captionWidth);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(btnConnect_);
    buttons->addWidget(cancel);

    auto* content = new QVBoxLayout;
    content->addWidget(title);
    content->addSpacing(8);
    content->addWidget(chkCable_);
    content->addLayout(cableGrid);
    content->addSpacing(10);
    content->addWidget(chkTcp_);
    content->addLayout(tcpGrid);
    content->addStretch(1);
    content->addSpacing(12);
    content->addLayout(buttons);

    auto* layout = new QHBoxLayout(this);
    // SetFixedSize makes the dialog take its layout's size hint and keeps it from being resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setSpacing(14);
    layout->addWidget(new TLogoPanel(this));
    layout->addLayout(content);

    // The TCP fields always start from the settings, and the method switches to network only when
    // the settings mark the last connection as remote; the serial port text is filled by
    // RefreshPorts below.
    txtTcpHost_->setText(settings_.Host());
    txtTcpPort_->setText(QString::number(settings_.TcpPort()));
    if (settings_.Remote()) chkTcp_->setChecked(true);

    usb_ = std::make_unique<TUsbManager>(std::move(monitor));
    // Only device ids that ContainsInterfaceId accepts trigger a refresh, so plugging in unrelated
    // USB devices leaves the port field as it is.
    const auto refreshOnInterface = [this](TUsbManager*, const QString& deviceId) {
        if (ContainsInterfaceId(deviceId)) RefreshPorts();
    };
    usb_->OnArrive = refreshOnInterface;
    usb_->OnRemove = refreshOnInterface;
    RefreshPorts();
}

TConnectionDialog::~TConnectionDialog() = default;

void TConnectionDialog::Preset(bool tcp, const QString& portName, const QString& host,
                               int tcpPort) {
    (tcp ? chkTcp_ : chkCable_)->setChecked(true);
    // Only the chosen method's fields are overwritten; the other keeps what the settings and the
    // port scan gave it.
    if (!tcp) cbPort_->setEditText(portName);
    if (tcp) {
        txtTcpHost_->setText(host);
        txtTcpPort_->setText(QString::number(tcpPort));
    }
    UpdateEnabledStates();
}

bool TConnectionDialog::TcpChosen() const {
    return chkTcp_->isChecked();
}

QString TConnectionDialog::PortName() const {
    return cbPort_->currentText();
}

QString TConnectionDialog::Host() const {
    return txtTcpHost_->text();
}

int TConnectionDialog::TcpPort() const {
    // Non-numeric text yields 0 here; Validate rejects such text before an accept can go through.
    return txtTcpPort_->text().toInt();
}

void TConnectionDialog::RefreshPorts() {
    const QStringList names = ListInterfacePorts(ports_);
    // Clearing and refilling drops any typed text: when interfaces are found the first one is
    // selected, otherwise the port stored in the settings is put back as text.
    cbPort_->clear();
    cbPort_->addItems(names);
    if (names.isEmpty())
        cbPort_->setEditText(settings_.Port());
    else
        cbPort_->setCurrentIndex(0);
    UpdateEnabledStates();
}

void TConnectionDialog::UpdateEnabledStates() {
    const bool tcp = chkTcp_->isChecked();
    cbPort_->setEnabled(!tcp);
    txtTcpHost_->setEnabled(tcp);
    txtTcpPort_->setEnabled(tcp);
}

bool TConnectionDialog::Validate() {
    // The port is checked whichever method is chosen, and before anything else.
    bool isNumber = false;
    // For example, an empty port field fails the parse and the dialog stays open, even with the
    // serial cable chosen.
    txtTcpPort_->text().toInt(&isNumber, 10);
    if (!isNumber) {
        ShowError(QStringLiteral("Invalid TCP port"));
        txtTcpPort_->setFocus();
        return false;
    }
    // Each failing check puts focus on its own field, so the user lands on what needs changing.
    if (chkCable_->isChecked() && PortName().isEmpty()) {
        ShowError(QStringLiteral("Please enter a serial port name"));
        cbPort_->setFocus();
        return false;
    }
    if (chkTcp_->isChecked() && Host().isEmpty()) {
        ShowError(QStringLiteral("Please enter a valid host address"));
        txtTcpHost_->setFocus();
        return false;
    }
    return true;
}

void TConnectionDialog::StoreSettings() {
    // Only the chosen method's fields are written, so the other method's saved values survive; the
    // method itself is always stored.
    if (TcpChosen()) {
        settings_.SetHost(Host());
        settings_.SetTcpPort(TcpPort());
    } else {
        settings_.SetPort(PortName());
    }
    settings_.SetRemote(TcpChosen());
}

void TConnectionDialog::done(int result) {
    // closing starts true for Cancel, Esc or any result other than accept, and those skip
    // validation.
    bool closing = result != QDialog::Accepted;
    // closing is captured by reference, so Validate's answer reaches the check below; only an
    // accept that passes Validate lets the dialog close.
    RunCommand([&] {
        if (!closing) closing = Validate();
    });
    if (!closing) return;
    // A settings store that cannot be written is reported, and the dialog closes all the same.
    RunCommand([this] { StoreSettings(); });
    QDialog::done(result);
}

}  // namespace kalmor
