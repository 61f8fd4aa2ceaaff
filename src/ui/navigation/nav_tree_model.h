#pragma once

#include <functional>
#include <vector>

#include <QAbstractItemModel>
#include <QCollator>
#include <QSortFilterProxyModel>
#include <QTimer>

#include "model/kalmor.h"
#include "ui/shared/mod_resource.h"

namespace kalmor {

class TChannel;
class TModule;
class TProject;

// The project as a tree of three levels: the project, its modules in list order, and each
// module's channels. It follows the manager's notifications row by row, so views keep their
// selection and expansion while modules come, go and change.
class TNavTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum TColumn { kNameColumn, kAddrColumn, kTypeColumn, kBuildColumn, kSerialColumn, kColumns };

    explicit TNavTreeModel(TProject* project, QObject* parent = nullptr);
    ~TNavTreeModel() override;

    // Shows the project as it is now; Clear shows nothing (no project open).
    void Rebuild();
    void Clear();
    bool Shown() const { return shown_; }

    TRowKind KindOf(const QModelIndex& index) const;
    // The module of a module row, or the module of a channel row; null otherwise.
    TModule* ModuleOf(const QModelIndex& index) const;
    TChannel* ChannelOf(const QModelIndex& index) const;
    QModelIndex ProjectIndex() const;
    QModelIndex IndexOf(const TModule* module, int column = 0) const;
    QModelIndex IndexOf(const TChannel* channel, int column = 0) const;
    // Repaints every row (the connection changed, say).
    void RefreshAll();
    // Channel states arrive at the bus's pace; their rows repaint at most this often.
    static constexpr int kStateRefreshMs = 50;
    // Repaints the rows of the channels that reported since the last time (the timer's tick).
    void FlushStates();
    // How siblings sort by a column: names as the user's language orders them (case counts),
    // addresses and channel indexes as numbers, types and builds as texts with channels all
    // equal, serial numbers not at all.
    bool Less(const QModelIndex& left, const QModelIndex& right, const QCollator& names) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A new name from the in-place editor: a module's caption (empty gives the model name) or a
    // channel's name (as much as its module stores); the project's own text stays.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Dropping one channel on another: offered when the drop decision accepts it and the hook
    // of its kind is set. A copy drop names the dragged button and the target; a move drop the
    // subject and the initiator of the action to make.
    std::function<void(TChannel* dragged, TChannel* target)> OnCopyDrop;
    std::function<void(TChannel* subject, TChannel* initiator)> OnMoveDrop;
    // Whether the model shows this channel of this module (both may be gone).
    bool Shows(const TModule* module, const TChannel* channel) const;

    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

signals:
    // A module or channel got a new name from the editor.
    void Renamed();

private:
    struct TModuleRow {
        TModule* module;
        int channels;  // the child rows the view knows of
    };

    int RowOf(const TModule* module) const;
    TImageRow ImageRow(const QModelIndex& index) const;
    QVariant Text(const QModelIndex& index) const;
    QVariant AddrImage(const QModelIndex& index) const;
    // The channel's live state: grey, bold while the channel reports itself active.
    bool IsStateCell(const QModelIndex& index) const;
    void RefreshAddressColumn();
    void ModuleAdded(TModule* module);
    void ModuleRemoving(TModule* module);
    void RefreshModule(const TModule* module);
    void RefreshAddress(int address);
    void RefreshRow(const QModelIndex& index);
    void StateChanged(TChannel* channel);

    // The channel being dragged, when the drop names the drag this model started.
    TChannel* DraggedChannel(const QMimeData* data) const;
    QByteArray DragToken() const;

    TProject* project_;
    TKalmorLink link_;
    mutable TModule* draggedModule_ = nullptr;
    mutable TChannel* dragged_ = nullptr;
    mutable quint64 drags_ = 0;
    std::vector<std::pair<const TModule*, const TChannel*>> changedStates_;
    QTimer stateTimer_;
    std::vector<TModuleRow> rows_;
    bool shown_ = false;
};

// The tree as the view shows it: siblings in the order of the header's sort column.
class TNavTreeSort : public QSortFilterProxyModel {
public:
    TNavTreeSort();

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QCollator names_;
};

}  // namespace kalmor
