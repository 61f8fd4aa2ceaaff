#pragma once

#include <array>
#include <deque>
#include <functional>
#include <vector>

#include <QAbstractTableModel>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QIcon>
#include <QLocale>
#include <QTimer>
#include <QTreeView>

#include "bus/bus_link.h"
#include "bus/packet_text.h"

namespace kalmor {

class TAbstractBus;
class TPacket;

// The monitor's rows: a ring of row texts that never grows past kMaxRows, so a monitor left
// running for days holds no more memory than one that just started.
class TPacketMonitorModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 51;
    enum TColumn {
        colAddress,
        colTime,
        colCommand,
        colData,
        colRtr,
        colPriority,
        colRaw,
        colCount
    };

    explicit TPacketMonitorModel(QObject* parent = nullptr);

    // Appends the row as the last one; when the ring is full the oldest row goes first.
    void Add(const TMonitorRow& row);
    // A batch: one removal of what it pushes out, one insertion.
    void Add(const std::vector<TMonitorRow>& rows);
    void Clear();
    // Row 0 is the oldest.
    const TMonitorRow& Row(int row) const;
    // The texts of a row, in column order.
    static QString Text(const TMonitorRow& row, int column);
    // A column's nominal width, and the width it gets in a font: the nominal one, or more when
    // a long text of the column would not fit in it.
    static int ColumnWidth(int column);
    static int ColumnWidth(int column, const QFontMetrics& metrics);
    static Qt::Alignment ColumnAlignment(int column);
    // The row pictures: an arrow into the computer for a received packet, out of it for a sent one.
    QIcon Image(bool received) const { return received ? receivedImage_ : sentImage_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::array<TMonitorRow, kMaxRows> rows_;
    int first_ = 0;  // ring position of row 0
    int count_ = 0;
    QIcon receivedImage_;
    QIcon sentImage_;
};

// A live list of the traffic of one bus: every packet sent or received becomes a row. It listens
// through a link of its own, so it sees what the transport itself sees.
class TPacketMonitor : public QTreeView {
    Q_OBJECT
public:
    explicit TPacketMonitor(QWidget* parent = nullptr);
    ~TPacketMonitor() override;

    // The bus listened to, or none. A bus destroyed while attached leaves the monitor without one.
    TAbstractBus* Bus() const { return bus_; }
    void SetBus(TAbstractBus* bus);

    // False pauses the monitor: packets are dropped, not kept for later.
    bool Active() const { return active_; }
    void SetActive(bool value);
    bool AutoScroll() const { return autoScroll_; }
    void SetAutoScroll(bool value) { autoScroll_ = value; }
    // Hides the temperature polling that otherwise fills the list.
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool value) { filtered_ = value; }

    void Clear() {
        waiting_.clear();
        model_.Clear();
    }
    TPacketMonitorModel& Model() { return model_; }
    const TPacketMonitorModel& Model() const { return model_; }

    // Whose separators the time text takes; the user's locale unless set.
    QLocale Locale() const { return locale_; }
    void SetLocale(const QLocale& locale);
    // Where the time of a row comes from (tests fix it).
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };

    // The selected rows as tab-separated lines, oldest first, each ending in a line break.
    QString SelectedText() const;
    void CopySelection() const;

    // A packet the bus reported, as the link hands it on.
    void AddPacket(const TPacket& packet, bool received);

    QSize sizeHint() const override { return {540, 250}; }

    // A row costs the list a relayout and a paint, far more than making its texts, and a busy bus
    // brings a packet every millisecond: while the view is shown, packets close behind the last
    // batch wait (at most a list's worth; older ones could never be seen) and join the list
    // together at most this often. A packet after a quiet spell, or any packet while the view is
    // hidden, joins at once.
    static constexpr int kPaintIntervalMs = 40;
    int PaintIntervalMs = kPaintIntervalMs;
    // Puts the waiting packets into the list (the hold timer calls it).
    void PaintTick();
    int Waiting() const { return static_cast<int>(waiting_.size()); }

signals:
    void ActiveChanged(bool active);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ScrollToNewest();
    void FitColumns();

    struct TWaiting {
        TPacket packet;
        bool received;
        QDateTime time;
    };

    TPacketMonitorModel model_;
    TBusLink link_;
    TAbstractBus* bus_ = nullptr;
    bool active_ = true;
    bool autoScroll_ = true;
    bool filtered_ = false;
    QLocale locale_;
    QChar dateSeparator_;
    QChar timeSeparator_;
    std::deque<TWaiting> waiting_;
    QElapsedTimer sincePaint_;
    QTimer paintTimer_;
};

}  // namespace kalmor
