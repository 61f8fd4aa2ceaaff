/*
 * Builds a non-modal, always-on-top warning window for bus errors and decides when it is visible.
 * BusStatus and Reset set the pending flag and reject clears it, and each of them decides
 * visibility from that flag: BusStatus and Reset through UpdateVisibility, reject by hiding. The
 * window shows only while an error is pending and no other modal window is active. The constructor
 * installs an application-wide event filter, so showing or hiding any modal top-level window
 * queues a new UpdateVisibility call. That lets the window hide under a modal window and come back
 * once it closes.
 */
#include "ui/bus/bus_error_form.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/frame/application.h"
#include "ui/frame/help_button.h"

namespace kalmor {

TBusErrorForm::TBusErrorForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("BusErrorForm"));
    setWindowTitle(QStringLiteral("Communication error received"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(false);

    // The icon is scaled to the style's message-box icon size, so it matches the standard warning
    // boxes.
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("imgWarning"));
    icon->setPixmap(style()
                        ->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this)
                        .pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* title = new QLabel(QStringLiteral("Communication error received"), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);

    auto* text = new QLabel(
        QStringLiteral("KalmorDesk has just received a packet that indicates something is wrong "
                       "with your installation.\n\nPlease check your wiring and check if "
                       "everything is powered up correctly.\n\n\nThis dialog will close once the "
                       "bus has been restored."),
        this);
    text->setObjectName(QStringLiteral("lblMessage"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto* separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("bvlSeparator"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    QPushButton* help = AddHelpButton(*this, kHelpTopic);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setDefault(true);
    // Only hidden: the next fault shows the same window again.
    connect(close, &QPushButton::clicked, this, &TBusErrorForm::reject);

    auto* words = new QVBoxLayout;
    words->addWidget(title);
    words->addSpacing(6);
    words->addWidget(text, 1);
    auto* body = new QHBoxLayout;
    body->setSpacing(14);
    body->addWidget(icon);
    body->addLayout(words, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(separator);
    layout->addLayout(buttons);

    // The word-wrapped message makes the height depend on the width, so the height for 440 pixels
    // is asked for first; a result of zero or less falls back to the size hint's height, while the
    // width stays 440 either way.
    resize(440, heightForWidth(440) > 0 ? heightForWidth(440) : sizeHint().height());
    // Every window's showing and hiding passes here, to step aside for modal ones.
    qApp->installEventFilter(this);
}

void TBusErrorForm::BusStatus(bool busActive, bool bufferFull) {
    // An error means the bus is off or the buffer is full; for example, busActive true with
    // bufferFull false gives no error and hides the window.
    pending_ = !busActive || bufferFull;
    UpdateVisibility();
}

void TBusErrorForm::Reset() {
    pending_ = false;
    UpdateVisibility();
}

void TBusErrorForm::reject() {
    // Clearing pending_ before hiding means a modal window closing later will not bring the window
    // back; only a new failing BusStatus does.
    pending_ = false;
    QDialog::reject();
}

void TBusErrorForm::UpdateVisibility() {
    const QWidget* modal = QApplication::activeModalWidget();
    // With pending_ false the window is hidden whatever the modal state; with it true, the window
    // shows when no modal window runs or when this window is itself the active modal one.
    setVisible(pending_ && (modal == nullptr || modal == this));
}

bool TBusErrorForm::eventFilter(QObject* watched, QEvent* event) {
    // The window's own show and hide events are skipped, and non-widget objects are ruled out
    // before the cast below.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched != this &&
        watched->isWidgetType()) {
        const auto* widget = static_cast<const QWidget*>(watched);
        // Looked at once the event is done: a closing window is still the modal one during it.
        if (widget->isWindow() && widget->isModal())
            QMetaObject::invokeMethod(
                this, [this] { UpdateVisibility(); }, Qt::QueuedConnection);
    }
    // Returns the base filter's answer, so the watched windows still receive their events.
    return QDialog::eventFilter(watched, event);
}

}  // namespace kalmor
