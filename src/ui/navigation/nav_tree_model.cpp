/*
 * Presents the open project as a three-level item tree for Qt views and keeps it in step with the
 * project's notifications through insert, remove and change signals rather than resets. An index's
 * internal pointer encodes its level, and for each module a row record keeps the channel count the
 * view was last told. Channel state reports are queued and repainted on a short single-shot timer.
 * A channel drag carries a token compared with the model's latest drag, and a proxy sorts siblings
 * through the model's own comparison.
 */
#include "ui/navigation/nav_tree_model.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <QColor>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QMimeData>

#include "bus/hex.h"
#include "model/address_warning.h"
#include "model/channel.h"
#include "model/channel_action.h"
#include "model/module.h"
#include "project/project.h"
#include "ui/navigation/channel_drop.h"
#include "ui/shared/plain_text.h"
#include "ui/transfer/module_operations.h"

namespace kalmor {

// The link's callbacks turn project notifications into row signals; after OnDestroyed, project_ is
// null and data, flags and setData answer with nothing.
TNavTreeModel::TNavTreeModel(TProject* project, QObject* parent)
    : QAbstractItemModel(parent), project_(project) {
    link_.OnModuleAdded = [this](TKalmor*, TModule* module) { ModuleAdded(module); };
    link_.OnModuleRemoving = [this](TKalmor*, TModule* module) { ModuleRemoving(module); };
    link_.OnModuleChanged = [this](TKalmor*, TModule* module) { RefreshModule(module); };
    // A known module announcing itself again may have moved to another address.
    link_.OnModuleDetected = [this](TKalmor*, TModule* module, bool) { RefreshModule(module); };
    link_.OnScan = [this](TKalmor*, int address) { RefreshAddress(address); };
    link_.OnChannelStatus = [this](TKalmor*, TChannel* channel) { StateChanged(channel); };
    link_.OnActionsChanged = [this](TKalmor*, TChannel* channel) { RefreshRow(IndexOf(channel)); };
    link_.OnDestroyed = [this](TKalmor*) { project_ = nullptr; };
    project_->AddLink(&link_);
    // Single-shot so that a burst of state reports gives one repaint per interval: StateChanged
    // starts it only when idle and FlushStates drains the queue.
    stateTimer_.setSingleShot(true);
    stateTimer_.setInterval(kStateRefreshMs);
    connect(&stateTimer_, &QTimer::timeout, this, [this] { FlushStates(); });
}

TNavTreeModel::~TNavTreeModel() = default;

void TNavTreeModel::Rebuild() {
    // A reset rather than row signals, since every row may differ; forgetting the dragged module
    // makes any older drag token resolve to no channel.
    beginResetModel();
    draggedModule_ = nullptr;
    rows_.clear();
    // Each row records its module's channel count now, which rowCount reports until RefreshModule
    // announces a change.
    for (TModule* module : project_->Modules())
        rows_.push_back({module, module->Channels().Count()});
    // shown_ gates the single project row: the invisible root has one child only while it is true.
    shown_ = true;
    endResetModel();
}

void TNavTreeModel::Clear() {
    beginResetModel();
    draggedModule_ = nullptr;
    rows_.clear();
    shown_ = false;
    endResetModel();
}

TRowKind TNavTreeModel::KindOf(const QModelIndex& index) const {
    // Decodes the level that index() stored: an invalid index is the root above the project, a
    // null pointer the project row, the model's own address a module row, and any other pointer
    // the owning module of a channel row.
    if (!index.isValid()) return TRowKind::rkOther;
    if (index.internalPointer() == nullptr) return TRowKind::rkProject;
    return index.internalPointer() == this ? TRowKind::rkModule : TRowKind::rkChannel;
}

TModule* TNavTreeModel::ModuleOf(const QModelIndex& index) const {
    switch (KindOf(index)) {
        case TRowKind::rkModule:
            // A module row's number is its position in rows_, filled in project order by Rebuild
            // and appended to by ModuleAdded.
            return rows_[static_cast<size_t>(index.row())].module;
        case TRowKind::rkChannel:
            return static_cast<TModule*>(index.internalPointer());
        default:
            return nullptr;
    }
}

TChannel* TNavTreeModel::ChannelOf(const QModelIndex& index) const {
    if (KindOf(index) != TRowKind::rkChannel) return nullptr;
    // Channel row numbers are positions in the module's own channel list.
    return ModuleOf(index)->Channels().Items(index.row());
}

QModelIndex TNavTreeModel::ProjectIndex() const {
    // Row 0 with no internal pointer, the same index that index() builds for the root's one child;
    // invalid before Rebuild or after Clear.
    return shown_ ? createIndex(0, 0) : QModelIndex();
}

int TNavTreeModel::RowOf(const TModule* module) const {
    // Linear search; -1 tells callers the module has no row.
    for (size_t row = 0; row < rows_.size(); ++row)
        if (rows_[row].module == module) return static_cast<int>(row);
    return -1;
}

QModelIndex TNavTreeModel::IndexOf(const TModule* module, int column) const {
    const int row = RowOf(module);
    return row < 0 ? QModelIndex() : createIndex(row, column, this);
}

QModelIndex TNavTreeModel::IndexOf(const TChannel* channel, int column) const {
    if (channel == nullptr) return {};
    const int row = RowOf(channel->Module());
    if (row < 0) return {};
    TModule* module = rows_[static_cast<size_t>(row)].module;
    const TChannels& channels = module->Channels();
    // Only the rows the view has been told of are searched, so a channel beyond the announced
    // count gets no index.
    for (int i = 0; i < rows_[static_cast<size_t>(row)].channels && i < channels.Count(); ++i)
        if (channels.Items(i) == channel) return createIndex(i, column, module);
    return {};
}

void TNavTreeModel::RefreshAll() {
    if (!shown_) return;
    RefreshRow(ProjectIndex());
    for (const TModuleRow& row : rows_) RefreshModule(row.module);
}

QModelIndex TNavTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (!hasIndex(row, column, parent)) return {};
    // The parent's level decides the pointer given to the child, the inverse of KindOf; channel
    // rows have no children.
    switch (KindOf(parent)) {
        case TRowKind::rkOther:
            return createIndex(row, column);  // the project
        case TRowKind::rkProject:
            return createIndex(row, column, this);
        case TRowKind::rkModule:
            return createIndex(row, column, ModuleOf(parent));
        default:
            return {};
    }
}

QModelIndex TNavTreeModel::parent(const QModelIndex& child) const {
    switch (KindOf(child)) {
        case TRowKind::rkModule:
            return ProjectIndex();
        case TRowKind::rkChannel:
            // A channel's parent is found by looking its module up again, so channel indexes
            // survive other module rows shifting, and a module without a row gives an invalid
            // parent.
            return IndexOf(static_cast<const TModule*>(child.internalPointer()));
        default:
            return {};
    }
}

int TNavTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 carries children, as tree views expect.
    if (parent.isValid() && parent.column() != 0) return 0;
    switch (KindOf(parent)) {
        case TRowKind::rkOther:
            return shown_ ? 1 : 0;
        case TRowKind::rkProject:
            return static_cast<int>(rows_.size());
        case TRowKind::rkModule:
            return rows_[static_cast<size_t>(parent.row())].channels;
        default:
            return 0;
    }
}

int TNavTreeModel::columnCount(const QModelIndex&) const {
    return kColumns;
}

TImageRow TNavTreeModel::ImageRow(const QModelIndex& index) const {
    // project_ may be null after the project is destroyed; that counts as disconnected.
    const bool connected = project_ != nullptr && project_->Connected();
    return {KindOf(index), ModuleOf(index), ChannelOf(index), connected};
}

QVariant TNavTreeModel::Text(const QModelIndex& index) const {
    const TRowKind kind = KindOf(index);
    // The project row shows its file name without folders, and only in the Name column.
    if (kind == TRowKind::rkProject)
        return index.column() == kNameColumn ? QFileInfo(project_->FileName()).fileName()
                                             : QString();
    if (kind == TRowKind::rkChannel) {
        const TChannel* channel = ChannelOf(index);
        if (index.column() == kNameColumn) return channel->Name();
        // Example: a channel with index 3 shows CH3 in the Address column.
        if (index.column() == kAddrColumn) return QStringLiteral("CH%1").arg(channel->Index());
        // The live state appears only while connected; otherwise the cell stays empty.
        if (index.column() == kTypeColumn && project_->Connected())
            return ChannelStateText(*channel);
        return QString();
    }
    const TModule* module = ModuleOf(index);
    switch (index.column()) {
        case kNameColumn:
            return module->Caption();
        case kAddrColumn:
            return Hex(module->Address(), 2);
        case kTypeColumn:
            return ModuleTypeName(module->TypeId());
        case kBuildColumn:
            return Hex(module->Build(), 4);
        default:
            // The default case is the Serial column.
            return Hex(module->Serial(), 4);
    }
}

bool TNavTreeModel::Less(const QModelIndex& left, const QModelIndex& right,
                         const QCollator& names) const {
    // The proxy compares siblings only, so the left index's level holds for both sides.
    const bool channels = KindOf(left) == TRowKind::rkChannel;
    switch (left.column()) {
        case kNameColumn:
            return names.compare(Text(left).toString(), Text(right).toString()) < 0;
        case kAddrColumn:
            // Numbers rather than texts, so CH10 sorts after CH9 instead of between CH1 and CH2.
            if (channels) return ChannelOf(left)->Index() < ChannelOf(right)->Index();
            return ModuleOf(left)->Address() < ModuleOf(right)->Address();
        case kTypeColumn:
        case kBuildColumn:
            // Channels answer false both ways, which makes them all equal by type and build;
            // modules compare texts code unit by code unit.
            return !channels && Text(left).toString() < Text(right).toString();
        default:
            return false;
    }
}

// A module whose address is wrong, or a channel that takes part in actions, is marked beside its
// address.
QVariant TNavTreeModel::AddrImage(const QModelIndex& index) const {
    // -1 stands for no mark.
    int image = -1;
    if (KindOf(index) == TRowKind::rkModule) {
        if (AddressWarningOf(*ModuleOf(index), project_->Modules()) != TAddressWarning::awNone)
            image = TModResource::kAddressWarningImage;
    } else if (const TChannel* channel = ChannelOf(index)) {
        if (channel->Actions().Count() > 0) image = TModResource::kChannelWithActionsImage;
    }
    if (image < 0) return {};
    return ModResource().Icon({TImageList::ilNavigationTree, image});
}

bool TNavTreeModel::IsStateCell(const QModelIndex& index) const {
    return index.column() == kTypeColumn && KindOf(index) == TRowKind::rkChannel;
}

QVariant TNavTreeModel::data(const QModelIndex& index, int role) const {
    // Everything is empty once the project is gone, so views repainting during teardown read
    // nothing.
    if (!index.isValid() || project_ == nullptr) return {};
    switch (role) {
        case Qt::DisplayRole:
            // Names come from files and modules: shown with their hidden characters written
            // out, edited as they are.
            if (index.column() == kNameColumn) return ShownText(Text(index).toString());
            return Text(index);
        case Qt::EditRole:
            return Text(index);
        case Qt::DecorationRole:
            // The Address column carries the warning or actions mark, the Name column the row's
            // own icon, other columns none.
            if (index.column() == kAddrColumn) return AddrImage(index);
            if (index.column() != kNameColumn) return {};
            return ModResource().RowIcon(ImageRow(index));
        case Qt::ToolTipRole:
            if (index.column() != kAddrColumn || KindOf(index) != TRowKind::rkModule) return {};
            // Only module addresses get a tooltip, and it describes their address warning.
            return AddressHint(AddressWarningOf(*ModuleOf(index), project_->Modules()));
        case Qt::ForegroundRole:
            if (IsStateCell(index)) return QColor(Qt::gray);
            return {};
        case Qt::FontRole:
            // Bold needs a connection too, so while disconnected no channel shows as active.
            if (IsStateCell(index) && project_->Connected() && ChannelOf(index)->IsActive()) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            return {};
        case Qt::TextAlignmentRole:
            if (index.column() == kAddrColumn) return int(Qt::AlignRight | Qt::AlignVCenter);
            if (index.column() == kTypeColumn || index.column() == kBuildColumn)
                return int(Qt::AlignCenter);
            return {};
        default:
            return {};
    }
}

Qt::ItemFlags TNavTreeModel::flags(const QModelIndex& index) const {
    // The base flags make a valid index enabled and selectable.
    Qt::ItemFlags flags = QAbstractItemModel::flags(index);
    if (project_ == nullptr) return flags;
    const TChannel* channel = ChannelOf(index);
    // Channels alone can be dragged or dropped on, matching mimeData and canDropMimeData, which
    // refuse other rows.
    if (channel != nullptr) flags |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    // The project row passes here too, but setData then refuses it.
    if (index.column() == kNameColumn && (channel == nullptr || !channel->Local()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TNavTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || index.column() != kNameColumn || project_ == nullptr) return false;
    const QString text = value.toString();
    if (TChannel* channel = ChannelOf(index)) {
        if (channel->Local()) return false;
        // Cut here as well, since setData can be reached without the limiting editor.
        channel->SetName(text.left(TChannel::kMaxNameLength));
    } else if (TModule* module = ModuleOf(index)) {
        module->SetCaption(text);
    } else {
        // The project row has neither a channel nor a module, so its text cannot be set.
        return false;
    }
    // Because the proxy sorts dynamically, a renamed row may move after this repaint.
    RefreshRow(index);
    emit Renamed();
    return true;
}

namespace {

const QString kChannelMime = QStringLiteral("application/x-kalmordesk-channel");

// Copy and move map to a drop kind; link and other actions are refused.
std::optional<TDropKind> DropKindOf(Qt::DropAction action) {
    if (action == Qt::CopyAction) return TDropKind::dkCopy;
    if (action == Qt::MoveAction) return TDropKind::dkMove;
    return std::nullopt;
}

}  // namespace

bool TNavTreeModel::Shows(const TModule* module, const TChannel* channel) const {
    const int row = RowOf(module);
    if (row < 0) return false;
    // Unlike IndexOf, this looks through the module's full channel list, not just the announced
    // rows.
    const TChannels& channels = rows_[static_cast<size_t>(row)].module->Channels();
    for (int i = 0; i < channels.Count(); ++i)
        if (channels.Items(i) == channel) return true;
    return false;
}

Qt::DropActions TNavTreeModel::supportedDragActions() const {
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions TNavTreeModel::supportedDropActions() const {
    return Qt::CopyAction | Qt::MoveAction;
}

QStringList TNavTreeModel::mimeTypes() const {
    return {kChannelMime};
}

// Only this process and this model can resolve the drag, so the data names the drag rather than
// the channel: a drop from another window or program finds no channel behind it.
QByteArray TNavTreeModel::DragToken() const {
    // Example: process 4120 on its third drag gives "4120:", the model's address, then ":3"; each
    // new drag raises the count, so older data stops matching.
    return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
           QByteArray::number(quintptr(this)) + ':' + QByteArray::number(drags_);
}

QMimeData* TNavTreeModel::mimeData(const QModelIndexList& indexes) const {
    // A selected row gives one index per column, so every index must name the same channel; mixed
    // or non-channel selections start no drag.
    TChannel* channel = nullptr;
    for (const QModelIndex& index : indexes) {
        TChannel* next = ChannelOf(index);
        if (next == nullptr || (channel != nullptr && next != channel)) return nullptr;
        channel = next;
    }
    if (channel == nullptr) return nullptr;
    // The drag is recorded in mutable members because this override is const.
    dragged_ = channel;
    draggedModule_ = channel->Module();
    ++drags_;
    auto* data = new QMimeData;
    data->setData(kChannelMime, DragToken());
    return data;
}

TChannel* TNavTreeModel::DraggedChannel(const QMimeData* data) const {
    // The token must match this model's latest drag exactly, and the channel must still be shown,
    // since its module may have changed its channel set meanwhile.
    if (data == nullptr || draggedModule_ == nullptr || data->data(kChannelMime) != DragToken())
        return nullptr;
    return Shows(draggedModule_, dragged_) ? dragged_ : nullptr;
}

bool TNavTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                    const QModelIndex& parent) const {
    const std::optional<TDropKind> kind = DropKindOf(action);
    // Onto a channel only, not between rows.
    if (!kind || row != -1) return false;
    // A kind whose hook is unset is not offered, so the view shows no drop.
    if (!(*kind == TDropKind::dkCopy ? bool(OnCopyDrop) : bool(OnMoveDrop))) return false;
    // parent is the row under the cursor; ChannelOf gives null for module and project rows, which
    // DecideDrop refuses.
    return DecideDrop(DraggedChannel(data), ChannelOf(parent), *kind).accepted;
}

bool TNavTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                 const QModelIndex& parent) {
    // Checked again on release, since the drag's channel may have gone while hovering.
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    TChannel* dragged = DraggedChannel(data);
    TChannel* target = ChannelOf(parent);
    if (action == Qt::CopyAction) {
        OnCopyDrop(dragged, target);
        return true;
    }
    // Decided again to get the subject and initiator roles for the hook.
    const TDropDecision move = DecideDrop(dragged, target, TDropKind::dkMove);
    OnMoveDrop(move.subject, move.initiator);
    // A move the view saw succeed would have it remove the dragged rows.
    return false;
}

QVariant TNavTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Captions follow the TColumn order; the check below keeps the index in range.
    static const char* const kCaptions[kColumns] = {"Name", "Addr", "Type", "Build", "Serial"};
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
    if (role == Qt::DisplayRole) return QString::fromLatin1(kCaptions[section]);
    return {};
}

void TNavTreeModel::ModuleAdded(TModule* module) {
    // Ignored while nothing is shown or the project is not open, and for a module already in
    // rows_, so a repeated notice adds no duplicate.
    if (!shown_ || !project_->IsOpen() || RowOf(module) >= 0) return;
    const int row = static_cast<int>(rows_.size());
    beginInsertRows(ProjectIndex(), row, row);
    // New modules go last; the proxy decides where they appear.
    rows_.push_back({module, module->Channels().Count()});
    endInsertRows();
    // The newcomer may change another module's address warning, so the marks are reevaluated.
    RefreshAddressColumn();
}

void TNavTreeModel::ModuleRemoving(TModule* module) {
    const int row = RowOf(module);
    if (row < 0) return;
    // After removal, DraggedChannel returns null for a drag started in this module.
    if (module == draggedModule_) draggedModule_ = nullptr;
    beginRemoveRows(ProjectIndex(), row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
    RefreshAddressColumn();
}

void TNavTreeModel::RefreshModule(const TModule* module) {
    const int row = RowOf(module);
    if (row < 0) return;
    TModuleRow& entry = rows_[static_cast<size_t>(row)];
    const QModelIndex moduleIndex = createIndex(row, 0, this);
    const int channels = module->Channels().Count();
    if (channels != entry.channels) {
        // A new build may bring another channel set: the old rows go, the new ones come.
        if (entry.channels > 0) {
            beginRemoveRows(moduleIndex, 0, entry.channels - 1);
            // The count drops between begin and end so rowCount agrees with the view when
            // endRemoveRows runs; the insert does the same. Example: 8 channels becoming 12
            // removes rows 0 to 7, then inserts rows 0 to 11.
            entry.channels = 0;
            endRemoveRows();
        }
        if (channels > 0) {
            beginInsertRows(moduleIndex, 0, channels - 1);
            entry.channels = channels;
            endInsertRows();
        }
    }
    // An unchanged count skips the row signals and only repaints, so the channels keep their
    // selection and expansion.
    emit dataChanged(moduleIndex, createIndex(row, kColumns - 1, this));
    if (entry.channels > 0)
        emit dataChanged(index(0, 0, moduleIndex),
                         index(entry.channels - 1, kColumns - 1, moduleIndex));
    RefreshAddressColumn();  // a new address may end or begin another module's warning
}

void TNavTreeModel::RefreshAddressColumn() {
    // With no module rows there is no range to signal.
    if (rows_.empty()) return;
    // Only the icon and tooltip roles of the Address column change.
    emit dataChanged(createIndex(0, kAddrColumn, this),
                     createIndex(int(rows_.size()) - 1, kAddrColumn, this),
                     {Qt::DecorationRole, Qt::ToolTipRole});
}

void TNavTreeModel::RefreshAddress(int address) {
    // Several modules may share an address, so each match repaints.
    for (const TModuleRow& row : rows_)
        if (row.module->Address() == address) RefreshRow(IndexOf(row.module));
}

void TNavTreeModel::StateChanged(TChannel* channel) {
    // Keyed by module as well, so FlushStates can check that the pair is still shown.
    const std::pair<const TModule*, const TChannel*> entry{channel->Module(), channel};
    // Duplicates are dropped: a channel reporting five times within 50 ms repaints once.
    if (std::find(changedStates_.begin(), changedStates_.end(), entry) == changedStates_.end())
        changedStates_.push_back(entry);
    // Not restarted while running, so steady reports still repaint every 50 ms instead of being
    // postponed.
    if (!stateTimer_.isActive()) stateTimer_.start();
}

void TNavTreeModel::FlushStates() {
    // Stopped in case FlushStates is called directly while a tick is pending.
    stateTimer_.stop();
    // The queue is taken first, so reports arriving during the repaint start a new batch.
    const auto changed = std::exchange(changedStates_, {});
    // A module may have left the project since its channel reported.
    for (const auto& [module, channel] : changed)
        if (Shows(module, channel)) RefreshRow(IndexOf(channel));
}

void TNavTreeModel::RefreshRow(const QModelIndex& index) {
    if (!index.isValid()) return;
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(kColumns - 1));
}

TNavTreeSort::TNavTreeSort() {
    names_.setCaseSensitivity(Qt::CaseSensitive);
    // Re-sorts as dataChanged arrives, so renamed or readdressed rows move to their place.
    setDynamicSortFilter(true);
}

bool TNavTreeSort::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // The source model must be a TNavTreeModel; the cast is not checked.
    return static_cast<const TNavTreeModel*>(sourceModel())->Less(left, right, names_);
}

}  // namespace kalmor
