#include "ui/transfer/memory_transfer_dialog.h"

#include <utility>

#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "bus/hex.h"
#include "model/kalmor.h"
#include "model/module_type.h"
#include "model/transfer_sequence.h"
#include "ui/frame/message_service.h"
#include "ui/shared/plain_text.h"

namespace kalmor {

namespace {

const QString kNotAvailable = QStringLiteral("N/A");

// A computer and a module with an arrow between them; the arrow points where the data goes.
QPixmap TransferPicture(bool toModule) {
    // Drawn at the screen's density: sharp there, and never scaled again at each paint.
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap pixmap(QSize(120, 56) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    // The computer: a screen on a foot.
    painter.setPen(QPen(QColor(0x33, 0x3a, 0x44), 1.5));
    painter.setBrush(QColor(0xd9, 0xe4, 0xf2));
    painter.drawRoundedRect(QRectF(4, 8, 34, 26), 3, 3);
    painter.setBrush(QColor(0x2b, 0x5f, 0xa8));
    painter.drawRect(QRectF(8, 12, 26, 18));
    painter.setBrush(QColor(0x8a, 0x94, 0xa3));
    painter.drawRect(QRectF(17, 34, 8, 6));
    painter.drawRect(QRectF(11, 40, 20, 3));

    // The module: a box with terminals on top and a status light.
    painter.setBrush(QColor(0xf2, 0xf2, 0xee));
    painter.drawRoundedRect(QRectF(84, 10, 32, 36), 2, 2);
    painter.setBrush(QColor(0x9a, 0xa3, 0xad));
    for (int i = 0; i < 4; ++i) painter.drawRect(QRectF(87 + i * 7.5, 6, 5, 4));
    painter.setBrush(toModule ? QColor(0xe8, 0x8a, 0x1a) : QColor(0x3c, 0xa5, 0x4b));
    painter.drawEllipse(QPointF(100, 36), 3, 3);

    // The arrow, in the colour of the light.
    const QColor arrow = toModule ? QColor(0xe8, 0x8a, 0x1a) : QColor(0x3c, 0xa5, 0x4b);
    const qreal from = toModule ? 44 : 78;
    const qreal to = toModule ? 78 : 44;
    const qreal tip = toModule ? -10 : 10;
    QPainterPath path;
    path.moveTo(from, 24);
    path.lineTo(to + tip, 24);
    path.lineTo(to + tip, 18);
    path.lineTo(to, 27);
    path.lineTo(to + tip, 36);
    path.lineTo(to + tip, 30);
    path.lineTo(from, 30);
    path.closeSubpath();
    painter.setPen(QPen(arrow.darker(140), 1));
    painter.setBrush(arrow);
    painter.drawPath(path);
    return pixmap;
}

// Drawn once per direction and screen density, in Qt's pixmap cache (which goes with the
// application): a window is made for every transfer.
QPixmap CachedTransferPicture(bool toModule) {
    const QString key = QStringLiteral("kalmor-transfer-%1-%2")
                            .arg(toModule ? QLatin1String("write") : QLatin1String("read"))
                            .arg(qApp->devicePixelRatio());
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = TransferPicture(toModule);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

QLabel* Value(const char* name, QWidget* parent) {
    auto* label = new QLabel(kNotAvailable, parent);
    label->setObjectName(QString::fromLatin1(name));
    MakePlain(*label);  // a module's caption comes from the bus
    return label;
}

}  // namespace

TMemoryTransferDialog::TMemoryTransferDialog(QWidget* parent) : TTaskDialog(parent) {
    setObjectName(QStringLiteral("MemoryTransferDialog"));
    // No close box: the run ends by itself, or by Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    imgRead_ = new QLabel(this);
    imgRead_->setObjectName(QStringLiteral("imgRead"));
    imgRead_->setPixmap(CachedTransferPicture(false));
    imgWrite_ = new QLabel(this);
    imgWrite_->setObjectName(QStringLiteral("imgWrite"));
    imgWrite_->setPixmap(CachedTransferPicture(true));

    lblModule_ = Value("lblModule", this);
    QFont bold = lblModule_->font();
    bold.setBold(true);
    lblModule_->setFont(bold);
    lblType_ = Value("lblType", this);
    lblAddress_ = Value("lblAddress", this);
    lblBuild_ = Value("lblBuild", this);
    lblMemorySize_ = Value("lblMemorySize", this);

    auto* summary = new QGridLayout;
    summary->setHorizontalSpacing(12);
    const std::pair<const char*, QLabel*> rows[] = {{"Module:", lblModule_},
                                                    {"Type:", lblType_},
                                                    {"Address:", lblAddress_},
                                                    {"Build:", lblBuild_},
                                                    {"Memory size:", lblMemorySize_}};
    int row = 0;
    for (const auto& [caption, value] : rows) {
        summary->addWidget(new QLabel(QString::fromLatin1(caption), this), row, 0);
        summary->addWidget(value, row, 1);
        ++row;
    }
    summary->setColumnStretch(1, 1);

    lblMessage_ = new QLabel(this);
    lblMessage_->setObjectName(QStringLiteral("lblMessage"));
    MakePlain(*lblMessage_);
    // Empty until the first module starts; the window must not grow when it fills.
    lblMessage_->setMinimumHeight(lblMessage_->fontMetrics().height());
    pbProgress_ = new QProgressBar(this);
    pbProgress_->setObjectName(QStringLiteral("pbProgress"));
    pbProgress_->setFormat(QStringLiteral("%p% complete"));
    pbProgress_->setRange(0, 1);
    pendingProgress_ = -1;
    pbProgress_->setValue(0);
    pbProgress_->setMinimumWidth(320);

    btnCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    gaugeTimer_ = new QTimer(this);
    gaugeTimer_->setInterval(kGaugeIntervalMs);
    connect(gaugeTimer_, &QTimer::timeout, this, [this] { GaugeTick(); });
    connect(btnCancel_, &QPushButton::clicked, this, &TMemoryTransferDialog::reject);

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(imgRead_, 0, Qt::AlignTop);
    top->addWidget(imgWrite_, 0, Qt::AlignTop);
    top->addLayout(summary, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnCancel_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addWidget(lblMessage_);
    layout->addWidget(pbProgress_);
    layout->addLayout(buttons);

    // One size for every module: a window that followed its texts would jump from module to
    // module. A caption longer than the room is cut.
    for (QLabel* label :
         {lblModule_, lblType_, lblAddress_, lblBuild_, lblMemorySize_, lblMessage_})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFixedSize(kWidth, sizeHint().height());

    ShowMode();
}

TMemoryTransferDialog::~TMemoryTransferDialog() {
    // A run still going stops here: its events would reach a window that is gone.
    sequence_.reset();
    for (const TEntry& entry : entries_) {
        if (entry.module != nullptr) entry.module->UnwatchDestruction(this);
    }
}

void TMemoryTransferDialog::SetMode(TTransferMode mode) {
    mode_ = mode;
    ShowMode();
}

void TMemoryTransferDialog::ShowMode() {
    const bool write = mode_ == TTransferMode::tmRestore;
    setWindowTitle(write ? QStringLiteral("Writing settings to module..")
                         : QStringLiteral("Reading settings from module.."));
    imgWrite_->setVisible(write);
    imgRead_->setVisible(!write);
}

void TMemoryTransferDialog::Execute() {
    if (reported_) return;  // closed before the window got this far
    task_ = 0;
    if (modules_.Count() == 0) {
        done(QDialog::Rejected);
        return;
    }
    std::vector<TModule*> list(modules_.begin(), modules_.end());
    for (TModule* module : list) {
        entries_.push_back({module});
        module->WatchDestruction(this, [this](TModule* gone) {
            for (TEntry& entry : entries_) {
                if (entry.module == gone) entry.module = nullptr;
            }
        });
    }
    sequence_ = std::make_unique<TTransferSequence>(std::move(list), mode_);
    sequence_->SetIntelligentTransfer(intelligentTransfer_);
    sequence_->OnModuleStarted = [this](TModule* module, int position, int count) {
        ModuleStarted(module, position, count);
    };
    sequence_->OnProgress = [this](TModule*, TTransferMode, int address) {
        pendingProgress_ = address;
        if (!gaugeTimer_->isActive()) gaugeTimer_->start();
    };
    sequence_->OnModuleDone = [this](TModule* module, int unconfirmed) {
        ModuleDone(module, unconfirmed);
    };
    sequence_->OnModuleFailed = [this](TModule* module, TTransferFailure failure,
                                       const QString& message) {
        ModuleFailed(module, failure, message);
    };
    sequence_->OnFinished = [this](TSequenceEnd end) { Finished(end); };
    SetRunning(true);
    sequence_->Start();
}

void TMemoryTransferDialog::ModuleStarted(TModule* module, int position, int count) {
    task_ = position;
    anyStarted_ = true;
    const int size = module->Memory().Size();
    pendingProgress_ = -1;
    pendingSummary_ = TSummary{
        QString::asprintf("Performing task %d/%d", position + 1, count),
        {module->FullCaption(), ModuleTypeName(module->TypeId()), Hex(module->Address(), 2),
         Hex(static_cast<unsigned>(module->Build()), 4), QStringLiteral("%1 bytes").arg(size)},
        qMax(1, size - 1)};
    // Modules that take no time at all (a fast bus, nothing to write) would each cost a paint;
    // within one gauge interval only the latest is shown.
    if (!summaryShown_.isValid() || summaryShown_.elapsed() >= kGaugeIntervalMs)
        ShowSummary();
    else if (!gaugeTimer_->isActive())
        gaugeTimer_->start();
}

void TMemoryTransferDialog::ShowSummary() {
    if (!pendingSummary_) return;
    const TSummary summary = *pendingSummary_;
    pendingSummary_.reset();
    summaryShown_.start();
    pbProgress_->setRange(0, summary.gaugeMaximum);
    pbProgress_->setValue(0);
    lblMessage_->setText(ShownText(summary.message));
    QLabel* const values[] = {lblModule_, lblType_, lblAddress_, lblBuild_, lblMemorySize_};
    for (size_t i = 0; i < std::size(values); ++i) values[i]->setText(ShownText(summary.values[i]));
    ShowMode();
}

void TMemoryTransferDialog::GaugeTick() {
    if (!pendingSummary_ && pendingProgress_ < 0) {
        gaugeTimer_->stop();  // nothing new: the timer waits for the next progress
        return;
    }
    ShowSummary();
    if (pendingProgress_ >= 0) pbProgress_->setValue(pendingProgress_);
    pendingProgress_ = -1;
}

void TMemoryTransferDialog::ModuleDone(TModule* module, int unconfirmed) {
    if (task_ < static_cast<int>(entries_.size()))
        entries_[static_cast<size_t>(task_)].outcome = TOutcome::Completed;
    // Those bytes stay changed, so the next changed-only write tries them again.
    if (unconfirmed > 0)
        Report(module, QStringLiteral("%1: %2 byte(s) read back different after writing")
                           .arg(module->FullCaption())
                           .arg(unconfirmed));
    if (OnTransferComplete) OnTransferComplete(this, module);
}

void TMemoryTransferDialog::ModuleFailed(TModule* module, TTransferFailure failure,
                                         const QString& message) {
    // Retrying a refused module cannot help. A failed encode has already left its line in
    // Errors; another type or build gets its refusal there.
    if (IsRefusal(failure)) {
        if (failure != TTransferFailure::tfEncode) Report(module, message);
        if (task_ < static_cast<int>(entries_.size()))
            entries_[static_cast<size_t>(task_)].outcome = TOutcome::Refused;
        sequence_->Skip();
        return;
    }
    // The question waits for the event to return: the sequence must not be re-entered from
    // inside its own event while a modal box runs.
    questionPending_ = true;
    QMetaObject::invokeMethod(
        this, [this, module, failure, message] { AskRetry(module, failure, message); },
        Qt::QueuedConnection);
}

void TMemoryTransferDialog::AskRetry(TModule* module, TTransferFailure failure,
                                     const QString& message) {
    if (!questionPending_ || sequence_ == nullptr) return;
    questionPending_ = false;
    const size_t index = static_cast<size_t>(task_);
    if (index >= entries_.size() || entries_[index].module != module) return;
    const QString caption = module->FullCaption();
    // A silent module needs no explanation; a send that failed does.
    const QString detail = failure == TTransferFailure::tfNoAnswer ? QString() : message;
    const QMessageBox::StandardButton answer = Messages().Message(
        TMessageStyle::msError, MessageTitle(),
        QStringLiteral("Transfer failed for module '%1'\n\nDo you want to retry?").arg(caption),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, detail);
    if (sequence_ == nullptr) return;
    if (answer == QMessageBox::Yes)
        sequence_->Retry();
    else if (answer == QMessageBox::No)
        sequence_->Skip();
    else
        sequence_->Cancel();
}

void TMemoryTransferDialog::Finished(TSequenceEnd end) {
    SetRunning(false);
    const int unfinished = ReportUnfinished();
    if (end == TSequenceEnd::seConnectionLost) {
        // Said once for the whole run, and after the transport's notification has returned.
        QMetaObject::invokeMethod(
            this,
            [this, unfinished] {
                // A run that found no connection at its start has lost none.
                const QString why =
                    anyStarted_ ? QStringLiteral("Connection to the bus interface was lost.")
                                : QString::fromUtf8(kNotConnectedText);
                ShowError(QStringLiteral("%1\n\n%2 module(s) were not transferred.")
                              .arg(why)
                              .arg(unfinished));
                done(QDialog::Rejected);
            },
            Qt::QueuedConnection);
        return;
    }
    done(end == TSequenceEnd::seCompleted ? QDialog::Accepted : QDialog::Rejected);
}

int TMemoryTransferDialog::ReportUnfinished() {
    if (reported_) return 0;
    reported_ = true;
    int count = 0;
    for (const TEntry& entry : entries_) {
        if (entry.module == nullptr || entry.outcome != TOutcome::Pending) continue;
        Report(entry.module,
               QStringLiteral("%1: transfer not completed").arg(entry.module->FullCaption()));
        ++count;
    }
    return count;
}

void TMemoryTransferDialog::Report(TModule* module, const QString& line) {
    if (module->Kalmor() != nullptr) module->Kalmor()->AddError(line);
}

void TMemoryTransferDialog::reject() {
    if (sequence_ != nullptr && sequence_->Running()) {
        questionPending_ = false;
        sequence_->Stop();  // the window closes when the run has ended
        return;
    }
    TTaskDialog::reject();
}

void TMemoryTransferDialog::done(int result) {
    if (sequence_ != nullptr && sequence_->Running()) {
        // Closed from outside: the run ends here, as a Stop would end it.
        questionPending_ = false;
        sequence_.reset();
        SetRunning(false);
        result = QDialog::Rejected;
    }
    ReportUnfinished();
    TTaskDialog::done(result);
}

}  // namespace kalmor
