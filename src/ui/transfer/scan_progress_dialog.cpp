/*
 * Runs a scan of an address range in a modal window. Execute hands the addresses first..last to
 * the scan watch and adds a project link whose handlers move the gauge and the text. The watch's
 * OnOver accepts the window, while Stop and reject cancel the watch and reject it. Every way out,
 * the destructor included, removes the link, and the destructor also cancels bus requests still
 * queued. SetFirst and SetLast must be called before the window is shown, because Execute reads
 * them once.
 */
#include "ui/transfer/scan_progress_dialog.h"

#include <vector>

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "bus/abstract_bus.h"
#include "bus/hex.h"
#include "model/errors.h"
#include "ui/frame/message_service.h"
#include "ui/shared/mod_resource.h"

namespace kalmor {

TScanProgressDialog::TScanProgressDialog(TKalmor& project, QWidget* parent)
    : TTaskDialog(parent), project_(project), watch_(project) {
    setObjectName(QStringLiteral("ScanProgressDialog"));
    setWindowTitle(QStringLiteral("Scanning.."));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint);

    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("imgScan"));
    const QIcon icon =
        ModResource().Icon({TImageList::ilNavigationTree, TModResource::kCategoryImage});
    picture_->setPixmap(icon.pixmap(32, 32));
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("lblMessage"));
    gauge_ = new QProgressBar(this);
    gauge_->setObjectName(QStringLiteral("pbScan"));
    gauge_->setTextVisible(false);
    // Execute sets the range again; at this point it only holds the default 0x00..0xFF of the
    // fields.
    gauge_->setRange(first_, last_);
    auto* text = new QLabel(
        QStringLiteral("Please wait while we're trying to detect which modules are currently "
                       "installed.."),
        this);
    text->setObjectName(QStringLiteral("lblInfo"));
    text->setWordWrap(true);
    text->setMinimumWidth(330);  // two even lines rather than a narrow column
    stop_ = new QPushButton(QStringLiteral("Stop"), this);
    stop_->setObjectName(QStringLiteral("btnStop"));
    connect(stop_, &QPushButton::clicked, this, [this] { Stop(); });

    auto* top = new QHBoxLayout;
    top->addWidget(picture_, 0, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    right->addWidget(message_);
    right->addWidget(gauge_);
    right->addWidget(text);
    top->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(stop_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    link_.OnScan = [this](TKalmor*, int address) { ScanProgress(address); };
    link_.OnScanComplete = [this](TKalmor*) { AllWritten(); };
    watch_.OnOver = [this] { ScanOver(); };
}

TScanProgressDialog::~TScanProgressDialog() {
    // Cleared before Cancel, so ScanOver cannot run from here and accept a window that is being
    // destroyed.
    watch_.OnOver = nullptr;
    watch_.Cancel();
    project_.RemoveLink(&link_);
    // Requests still queued would go on asking after the user has moved on.
    if (TAbstractBus* bus = project_.Bus(); bus != nullptr) bus->CancelPending();
}

QString TScanProgressDialog::MessageText() const {
    return message_->text();
}

void TScanProgressDialog::Execute() {
    SetRunning(true);
    gauge_->setRange(first_, last_);
    gauge_->setValue(first_);
    std::vector<std::uint8_t> addresses;
    // The counter is an int, not a byte: with last_ at 0xFF a byte would wrap to 0 and the loop
    // would never end. The default range gives 256 addresses.
    for (int a = first_; a <= last_; ++a) addresses.push_back(static_cast<std::uint8_t>(a));
    project_.AddLink(&link_);
    try {
        watch_.Start(addresses);
    } catch (const std::exception& e) {
        SetRunning(false);
        project_.RemoveLink(&link_);
        ShowError(ErrorText(e));
        done(QDialog::Rejected);
        return;
    }
}

void TScanProgressDialog::ScanProgress(int address) {
    gauge_->setValue(address);
    message_->setText(QStringLiteral("Scanning address %1...").arg(Hex(address, 2)));
}

void TScanProgressDialog::AllWritten() {
    // The last requests' answers are still on their way, most of all through a relay.
    message_->setText(QStringLiteral("Waiting for answers..."));
}

void TScanProgressDialog::ScanOver() {
    SetRunning(false);
    project_.RemoveLink(&link_);
    accept();
}

void TScanProgressDialog::Stop() {
    SetRunning(false);
    // Same order as in the destructor: without its handler, the cancel cannot also accept the
    // window that is closing as rejected.
    watch_.OnOver = nullptr;
    watch_.Cancel();
    project_.RemoveLink(&link_);
    done(QDialog::Rejected);
}

void TScanProgressDialog::reject() {
    // Esc and the system menu's close end the scan as Stop does.
    if (Running()) {
        Stop();
        return;
    }
    // Once the run has ended, closing is the plain dialog's.
    TTaskDialog::reject();
}

}  // namespace kalmor
