/*
 * Shows bus traffic as a table. The monitor listens to one bus through its own link and turns each
 * sent or received packet into a waiting entry. It hands these in batches to a model that keeps
 * only the newest kMaxRows rows in a fixed ring. A packet after a quiet spell, or while the view
 * is hidden, is added at once; a burst is held by a single-shot timer until the paint interval has
 * passed. Captions, nominal widths, alignments and sample texts come from one column table, and
 * columns widen when a font makes a sample wider.
 */
#include "ui/bus/packet_monitor.h"

#include <algorithm>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "bus/abstract_bus.h"
#include "bus/packet.h"
#include "ui/shared/mod_resource.h"

namespace kalmor {
namespace {

// One column's fixed facts. kColumns holds one entry per TColumn value, in enum order, so a column
// value indexes it directly.
struct TColumnInfo {
    const char* caption;
    int width;
    Qt::Alignment alignment;
    const char* widest;  // a long text of the column, which should fit without eliding
};

// clang-format off
constexpr TColumnInfo kColumns[TPacketMonitorModel::colCount] = {
    {"Addr.", 45, Qt::AlignLeft, "DD"},
    {"Time", 140, Qt::AlignLeft, "28/08/2088 08:08:08:888"},
    {"Command", 130, Qt::AlignLeft, "kcSensorTemperature"},
    {"Data", 150, Qt::AlignLeft, "DD DD DD DD DD DD DD DD "},
    {"Rtr", 30, Qt::AlignHCenter, "Off"},
    {"Priority", 50, Qt::AlignHCenter, "3rd Party"},
    {"Raw", 200, Qt::AlignLeft, "0F FB DD 08 DD DD DD DD DD DD DD DD DD 04 "},
};
// clang-format on

// A horizontal arrow in a 16-pixel square; pointing left for traffic coming in.
QIcon ArrowImage(const QColor& colour, bool pointsLeft) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The transform maps x to 16 - x, which flips the same drawing inside the same square instead
    // of drawing a second shape.
    if (pointsLeft) painter.setTransform(QTransform(-1, 0, 0, 1, 16, 0));
    DrawArrow(painter, colour, colour.darker(160));
    painter.end();
    return QIcon(pixmap);
}

// The separator a locale's short format puts between its fields: the first character that is
// neither a field letter nor a blank nor a quote.
QChar FormatSeparator(const QString& format, QChar fallback) {
    for (QChar c : format) {
        // For example, "dd.MM.yy" yields '.' and "h:mm AP" yields ':'. A format made only of
        // letters, blanks and quotes falls through to the fallback.
        if (!c.isLetter() && !c.isSpace() && c != QLatin1Char('\'')) return c;
    }
    return fallback;
}

}  // namespace

TPacketMonitorModel::TPacketMonitorModel(QObject* parent)
    : QAbstractTableModel(parent),
      receivedImage_(ArrowImage(QColor(0x2e, 0x9e, 0x3e), true)),
      sentImage_(ArrowImage(QColor(0x2a, 0x6f, 0xd6), false)) {}

void TPacketMonitorModel::Add(const TMonitorRow& row) {
    Add(std::vector<TMonitorRow>{row});
}

void TPacketMonitorModel::Add(const std::vector<TMonitorRow>& rows) {
    // Only the newest rows of a batch larger than the list could ever show.
    const int skip = std::max(0, static_cast<int>(rows.size()) - kMaxRows);
    const int adding = static_cast<int>(rows.size()) - skip;
    if (adding == 0) return;
    // Room is made before inserting. With 40 rows held and 20 arriving, the 9 oldest rows are
    // removed and first_ moves forward by 9, so row 0 again names the oldest row still kept.
    const int dropping = std::max(0, count_ + adding - kMaxRows);
    if (dropping > 0) {
        beginRemoveRows(QModelIndex(), 0, dropping - 1);
        first_ = (first_ + dropping) % kMaxRows;
        count_ -= dropping;
        endRemoveRows();
    }
    beginInsertRows(QModelIndex(), count_, count_ + adding - 1);
    // Assigning over the old texts reuses their slots; the ring never reallocates.
    for (int i = skip; i < static_cast<int>(rows.size()); ++i) {
        // Each new row goes into the slot after the last held row, wrapping at kMaxRows.
        rows_[static_cast<size_t>((first_ + count_) % kMaxRows)] = rows[static_cast<size_t>(i)];
        ++count_;
    }
    endInsertRows();
}

void TPacketMonitorModel::Clear() {
    // An empty model skips the reset, so attached views are not reset for nothing.
    if (count_ == 0) return;
    beginResetModel();
    // Every slot is reset so the old texts are released, not merely hidden behind count_.
    for (auto& row : rows_) row = TMonitorRow();
    first_ = 0;
    count_ = 0;
    endResetModel();
}

const TMonitorRow& TPacketMonitorModel::Row(int row) const {
    Q_ASSERT(row >= 0 && row < count_);
    // Maps a logical row to its ring slot: with first_ at 40, row 15 is slot 55 % 51 = 4.
    return rows_[static_cast<size_t>((first_ + row) % kMaxRows)];
}

QString TPacketMonitorModel::Text(const TMonitorRow& row, int column) {
    switch (column) {
        case colAddress:
            return row.address;
        case colTime:
            return row.time;
        case colCommand:
            return row.command;
        case colData:
            return row.data;
        case colRtr:
            return row.rtr;
        case colPriority:
            return row.priority;
        case colRaw:
            return row.raw;
        default:
            return QString();
    }
}

int TPacketMonitorModel::ColumnWidth(int column, const QFontMetrics& metrics) {
    // The address column also shows the 16-pixel direction arrow, hence the extra 20.
    const int margin = 12 + (column == colAddress ? 20 : 0);  // cell padding, the row picture
    const int text = metrics.horizontalAdvance(QString::fromLatin1(kColumns[column].widest));
    // A column never gets narrower than its nominal width. If the Time sample measures 100 pixels,
    // 112 is still under 140, so the column keeps 140.
    return std::max(ColumnWidth(column), text + margin);
}

int TPacketMonitorModel::ColumnWidth(int column) {
    return kColumns[column].width;
}

Qt::Alignment TPacketMonitorModel::ColumnAlignment(int column) {
    return kColumns[column].alignment | Qt::AlignVCenter;
}

int TPacketMonitorModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: only the invisible root has rows and columns.
    return parent.isValid() ? 0 : count_;
}

int TPacketMonitorModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : colCount;
}

QVariant TPacketMonitorModel::data(const QModelIndex& index, int role) const {
    // Rejects invalid or child indexes before Row is called, whose assertion needs a row in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const TMonitorRow& row = Row(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return Text(row, index.column());
        case Qt::DecorationRole:
            // Only the address column carries the direction arrow.
            return index.column() == colAddress ? QVariant(Image(row.received)) : QVariant();
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(ColumnAlignment(index.column()));
        default:
            return QVariant();
    }
}

QVariant TPacketMonitorModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= colCount) return QVariant();
    if (role == Qt::DisplayRole) return QString::fromLatin1(kColumns[section].caption);
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(ColumnAlignment(section));
    return QVariant();
}

TPacketMonitor::TPacketMonitor(QWidget* parent) : QTreeView(parent) {
    setObjectName(QStringLiteral("PacketMonitor"));
    // The model is a member, so it lives exactly as long as the view.
    setModel(&model_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);  // keeps layout after each row cheap
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(16, 16));
    header()->setStretchLastSection(false);
    // Runs after setModel, so the header already has a section for each column to resize.
    FitColumns();
    SetLocale(QLocale());
    paintTimer_.setSingleShot(true);
    connect(&paintTimer_, &QTimer::timeout, this, [this] { PaintTick(); });
    // Both link handlers feed AddPacket and differ only in the received flag.
    link_.OnReceive = [this](TAbstractBus*, const TPacket& packet) { AddPacket(packet, true); };
    link_.OnSend = [this](TAbstractBus*, const TPacket& packet) { AddPacket(packet, false); };
}

TPacketMonitor::~TPacketMonitor() {
    // Detaching takes the link and the destruction watch off the bus, so the bus no longer calls
    // handlers that capture this.
    SetBus(nullptr);
}

void TPacketMonitor::FitColumns() {
    for (int column = 0; column < TPacketMonitorModel::colCount; ++column)
        header()->resizeSection(column, TPacketMonitorModel::ColumnWidth(column, fontMetrics()));
}

void TPacketMonitor::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) FitColumns();
    QTreeView::changeEvent(event);
}

void TPacketMonitor::SetBus(TAbstractBus* bus) {
    // Setting the same bus again is a no-op, so the link is never added twice.
    if (bus == bus_) return;
    if (bus_ != nullptr) {
        bus_->RemoveLink(&link_);
        bus_->UnwatchDestruction(this);
    }
    bus_ = bus;
    if (bus_ != nullptr) {
        bus_->AddLink(&link_);
        // The bus takes its link list with it; only the pointer needs forgetting.
        bus_->WatchDestruction(this, [this](TAbstractBus*) { bus_ = nullptr; });
    }
}

void TPacketMonitor::SetActive(bool value) {
    // ActiveChanged is emitted only on a real change.
    if (value == active_) return;
    active_ = value;
    emit ActiveChanged(active_);
}

void TPacketMonitor::SetLocale(const QLocale& locale) {
    locale_ = locale;
    dateSeparator_ = FormatSeparator(locale.dateFormat(QLocale::ShortFormat), QLatin1Char('/'));
    timeSeparator_ = FormatSeparator(locale.timeFormat(QLocale::ShortFormat), QLatin1Char(':'));
}

void TPacketMonitor::AddPacket(const TPacket& packet, bool received) {
    // While paused, packets are dropped here, before anything is cloned or queued.
    if (!active_) return;
    if (filtered_ && IsPollingPacket(packet)) return;
    waiting_.push_back({packet.Clone(), received, Clock()});
    // The queue keeps at most kMaxRows entries, dropping the oldest first.
    if (waiting_.size() > static_cast<size_t>(TPacketMonitorModel::kMaxRows)) waiting_.pop_front();
    // Quiet means nothing has been painted yet, or the last batch is at least PaintIntervalMs old.
    // With 40, a packet 15 ms after a paint starts the timer for 25 ms. Packets within those 25 ms
    // only join the queue, because the timer is already running.
    const bool quiet = !sincePaint_.isValid() || sincePaint_.elapsed() >= PaintIntervalMs;
    if (!isVisible() || quiet) {
        PaintTick();
    } else if (!paintTimer_.isActive()) {
        paintTimer_.start(
            static_cast<int>(std::max<qint64>(0, PaintIntervalMs - sincePaint_.elapsed())));
    }
}

void TPacketMonitor::PaintTick() {
    // PaintTick is also called directly, so a pending timer is stopped to avoid a second, empty
    // tick.
    paintTimer_.stop();
    if (waiting_.empty()) return;
    std::vector<TMonitorRow> rows;
    rows.reserve(waiting_.size());
    for (const TWaiting& entry : waiting_)
        rows.push_back(
            MonitorRow(entry.packet, entry.received, entry.time, dateSeparator_, timeSeparator_));
    waiting_.clear();
    // The whole queue goes in as one batch: one removal and one insertion for the model.
    model_.Add(rows);
    // Scrolling lays the whole list out: a hidden list catches up when it is shown.
    if (isVisible()) ScrollToNewest();
    // The clock restarts only after rows were added; an empty tick returns earlier and leaves the
    // next packet free to paint at once.
    sincePaint_.start();
}

void TPacketMonitor::showEvent(QShowEvent* event) {
    QTreeView::showEvent(event);
    // Catches up on rows that were added while the list was hidden and therefore not scrolled to.
    ScrollToNewest();
}

void TPacketMonitor::ScrollToNewest() {
    // With auto-scroll off, the view stays wherever the user scrolled it.
    if (autoScroll_ && model_.rowCount() > 0) scrollTo(model_.index(model_.rowCount() - 1, 0));
}

QString TPacketMonitor::SelectedText() const {
    QString text;
    const QModelIndexList rows = selectionModel()->selectedRows();
    std::vector<int> numbers;
    numbers.reserve(static_cast<size_t>(rows.size()));
    for (const QModelIndex& index : rows) numbers.push_back(index.row());
    // selectedRows follows the order of selection; sorting gives oldest first, because model row 0
    // is the oldest.
    std::sort(numbers.begin(), numbers.end());
    for (int row : numbers) {
        QStringList cells;
        for (int column = 0; column < TPacketMonitorModel::colCount; ++column)
            cells << TPacketMonitorModel::Text(model_.Row(row), column);
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

void TPacketMonitor::CopySelection() const {
    const QString text = SelectedText();
    // An empty selection leaves the clipboard as it was.
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void TPacketMonitor::keyPressEvent(QKeyEvent* event) {
    // The copy shortcut is taken here, so the clipboard gets the tab-separated rows from
    // SelectedText.
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

}  // namespace kalmor
