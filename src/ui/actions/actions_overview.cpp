/*
 * Backs the actions overview tree. Top-level group rows each stand for one channel in one role,
 * with that channel's action rows beneath them. Show and the project notifications only reset the
 * model and mark the groups stale. EnsureGroups rebuilds the group list on the next question, and
 * GroupAt lists a group's actions on first access, so the work grows only with what a view asks
 * for. Group rows and action rows are told apart purely by the index's internal id, which lets
 * parent() find an action's group without any stored pointer.
 */
#include "ui/actions/actions_overview.h"

#include <algorithm>

#include <QBrush>
#include <QColor>

#include "model/channel_action.h"
#include "model/module.h"
#include "project/project.h"
#include "ui/shared/plain_text.h"

namespace kalmor {
namespace {

const QColor kGroupBackground(125, 146, 180);

// The internal id tells the rows apart: its high half holds an action row's group row plus one
// (none for a group row); its low half spreads the rows over the buckets of the index hashes the
// views keep, which add row and id together. Without it the thousands of opened group rows of a
// large overview share a sixteenth of the buckets, and dropping them takes minutes.
static_assert(sizeof(quintptr) == 8, "the internal id holds a group row in its high half");

// The product is truncated to 32 bits, so it never reaches the high half that ActionId uses.
quintptr Spread(int group) {
    return static_cast<quint32>(group) * 0x9E3779B1u;
}
quintptr GroupId(int group) {
    return Spread(group);
}
quintptr ActionId(int group) {
    // Group 2 gives a high half of 3; a group row's high half is always 0.
    return (static_cast<quintptr>(group) + 1) << 32 | Spread(group);
}
bool IsGroupRow(const QModelIndex& index) {
    return (index.internalId() >> 32) == 0;
}
// The group row an action row stands under.
int GroupOf(const QModelIndex& action) {
    // Gives -1 for a group row, so callers check IsGroupRow first.
    return static_cast<int>(action.internalId() >> 32) - 1;
}

QString ChannelText(const TChannel& channel) {
    return QStringLiteral("%1 (CH%2)").arg(ShownText(channel.Name())).arg(channel.Index());
}

bool SeveralModules(const std::vector<const TChannel*>& channels) {
    // True when any channel's module differs from the first one's; an empty list gives false
    // without calling the lambda, so front() is never read.
    return std::any_of(channels.begin(), channels.end(), [&](const TChannel* channel) {
        return channel->Module() != channels.front()->Module();
    });
}

}  // namespace

TActionsOverviewModel::TActionsOverviewModel(TProject& project, QObject* parent)
    : QAbstractItemModel(parent),
      project_(project),
      arrow_(ModResource().Icon({TImageList::ilNavigationTree, TModResource::kActionImage})) {
    link_.OnActionsChanged = [this](TKalmor*, TChannel*) { Invalidate(); };
    link_.OnModuleChanged = [this](TKalmor*, TModule*) { Invalidate(); };
    // Removal needs more than a reset: channels_ still points into the module.
    link_.OnModuleRemoving = [this](TKalmor*, TModule* module) { ModuleRemoving(module); };
    linked_.Attach(&project_, &link_);
}

TActionsOverviewModel::~TActionsOverviewModel() = default;

void TActionsOverviewModel::Show(const std::vector<const TChannel*>& channels) {
    beginResetModel();
    channels_ = channels;
    severalModules_ = SeveralModules(channels_);
    groups_.clear();
    stale_ = true;
    endResetModel();
}

void TActionsOverviewModel::Clear() {
    Show({});
}

void TActionsOverviewModel::Invalidate() {
    // With nothing shown, project changes do not reset the views.
    if (channels_.empty()) return;
    beginResetModel();
    groups_.clear();
    stale_ = true;
    endResetModel();
}

// The module's channels go with it; the actions other channels shared with it go too.
void TActionsOverviewModel::ModuleRemoving(const TModule* module) {
    const auto mine = [module](const TChannel* channel) { return channel->Module() == module; };
    // The pointers are dropped before the reset, so no later rebuild reaches the removed module's
    // channels.
    channels_.erase(std::remove_if(channels_.begin(), channels_.end(), mine), channels_.end());
    severalModules_ = SeveralModules(channels_);
    beginResetModel();
    groups_.clear();
    stale_ = true;
    endResetModel();
}

void TActionsOverviewModel::EnsureGroups() const {
    if (!stale_) return;
    stale_ = false;
    groups_.clear();
    for (const TChannel* channel : channels_) {
        if (channel->Actions().Count() == 0) continue;
        bool subjectOf = false, initiatorOf = false;
        for (const TChannelAction* action : channel->Actions()) {
            const bool subject = action->Subject() == channel;
            const TChannel* other = subject ? action->Initiator() : action->Subject();
            // Actions without an other party are ignored, so a channel holding only such actions
            // gets no group.
            if (other == nullptr) continue;
            (subject ? subjectOf : initiatorOf) = true;
        }
        // A role also needs the channel's HasActionType. Per channel the subject group comes
        // before the initiator group, and channels keep their shown order.
        if (subjectOf && channel->HasActionType(TActionType::atSubject))
            groups_.push_back({channel, TActionType::atSubject, {}, false});
        if (initiatorOf && channel->HasActionType(TActionType::atInitiator))
            groups_.push_back({channel, TActionType::atInitiator, {}, false});
    }
}

const TActionsOverviewModel::TGroup& TActionsOverviewModel::GroupAt(int row) const {
    EnsureGroups();
    // The row is not range-checked; callers pass rows from rowCount or from existing indexes.
    const TGroup& group = groups_[static_cast<size_t>(row)];
    if (!group.listed) ListActions(group);
    return group;
}

void TActionsOverviewModel::ListActions(const TGroup& group) const {
    // The action list is empty when the group is built and is filled once here; a reset discards
    // the whole group.
    group.listed = true;
    const bool wantSubject = group.role == TActionType::atSubject;
    for (const TChannelAction* action : group.channel->Actions()) {
        const bool subject = action->Subject() == group.channel;
        const TChannel* other = subject ? action->Initiator() : action->Subject();
        if (subject == wantSubject && other != nullptr) group.actions.emplace_back(action, other);
    }
}

TChannelAction* TActionsOverviewModel::ActionOf(const QModelIndex& index) const {
    // Indexes of other models and group rows give null.
    if (!index.isValid() || index.model() != this || IsGroupRow(index)) return nullptr;
    EnsureGroups();
    const int group = GroupOf(index);
    // An index kept from before a reset may name a group that no longer exists.
    if (group >= static_cast<int>(groups_.size())) return nullptr;
    const auto& actions = GroupAt(group).actions;
    if (index.row() >= static_cast<int>(actions.size())) return nullptr;
    return const_cast<TChannelAction*>(actions[static_cast<size_t>(index.row())].first);
}

int TActionsOverviewModel::ActionRowCount() const {
    int rows = 0;
    // Asking each group's row count lists every group's actions.
    for (int g = 0; g < rowCount(); ++g) rows += rowCount(index(g, 0));
    return rows;
}

QModelIndex TActionsOverviewModel::index(int row, int column, const QModelIndex& parent) const {
    if (!hasIndex(row, column, parent)) return {};
    if (!parent.isValid()) return createIndex(row, column, GroupId(row));
    // Every action row of one group carries the same id and differs only by row.
    return createIndex(row, column, ActionId(parent.row()));
}

QModelIndex TActionsOverviewModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || IsGroupRow(child)) return {};
    const int group = GroupOf(child);
    return createIndex(group, 0, GroupId(group));
}

int TActionsOverviewModel::rowCount(const QModelIndex& parent) const {
    EnsureGroups();
    if (!parent.isValid()) return static_cast<int>(groups_.size());
    // Action rows, and group cells outside column 0, have no children.
    if (!IsGroupRow(parent) || parent.column() != 0) return 0;
    return static_cast<int>(GroupAt(parent.row()).actions.size());
}

int TActionsOverviewModel::columnCount(const QModelIndex&) const {
    return kColumns;
}

QVariant TActionsOverviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (IsGroupRow(index)) return GroupData(GroupAt(index.row()), index.column(), role);
    const TGroup& group = GroupAt(GroupOf(index));
    if (index.row() >= static_cast<int>(group.actions.size())) return {};
    return ActionData(group, index.row(), index.column(), role);
}

QVariant TActionsOverviewModel::GroupData(const TGroup& group, int column, int role) const {
    switch (role) {
        case Qt::DisplayRole: {
            if (column != 0) return QString();
            QString channel = ChannelText(*group.channel);
            const TModule* module = group.channel->Module();
            // The module is named only when the shown channels span several modules.
            if (severalModules_ && module != nullptr)
                channel = QStringLiteral("%1, %2").arg(ShownText(module->FullCaption()), channel);
            return group.role == TActionType::atSubject
                       ? QStringLiteral("%1 is controlled by:").arg(channel)
                       : QStringLiteral("%1 controls:").arg(channel);
        }
        case Qt::DecorationRole:
            return column == 0 ? QVariant(KindIcon(*group.channel)) : QVariant();
        case Qt::ForegroundRole:
            return QBrush(Qt::white);
        case Qt::BackgroundRole:
            return QBrush(kGroupBackground);
        default:
            return {};
    }
}

QVariant TActionsOverviewModel::ActionData(const TGroup& group, int row, int column,
                                           int role) const {
    const auto& [action, other] = group.actions[static_cast<size_t>(row)];
    if (role == Qt::DisplayRole) {
        // Column 1 shows the action's text; column 0 names the other party, and without a module
        // that text starts with ", ".
        if (column == 1) return action->Text();
        const TModule* module = other->Module();
        return QStringLiteral("%1, %2").arg(
            module != nullptr ? ShownText(module->FullCaption()) : QString(), ChannelText(*other));
    }
    // Column 0 shows the other channel's kind icon, column 1 the shared arrow.
    if (role == Qt::DecorationRole) return column == 0 ? KindIcon(*other) : arrow_;
    return {};
}

QIcon TActionsOverviewModel::KindIcon(const TChannel& channel) const {
    const TImageRow row{TRowKind::rkChannel, channel.Module(), &channel, false};
    const TImageChoice choice = TModResource::ChooseImage(row, TImageKind::ikNormal);
    // A linear search; icons_ gains one entry per distinct image choice and is never emptied.
    for (const auto& [known, icon] : icons_)
        if (known == choice) return icon;
    icons_.emplace_back(choice, ModResource().Icon(choice));
    return icons_.back().second;
}

QVariant TActionsOverviewModel::headerData(int section, Qt::Orientation orientation,
                                           int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Every section other than 0 is titled "Action".
    return section == 0 ? QStringLiteral("Channel") : QStringLiteral("Action");
}

Qt::ItemFlags TActionsOverviewModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

}  // namespace kalmor
