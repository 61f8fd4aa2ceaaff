/*
 * Fills a tree model with the actions of the given channels. Each channel with actions gets one
 * group row per role it has: first the actions it is the subject of, then those it initiates. Each
 * group holds one two-column row per action. A single TOverviewRows lives for one
 * FillActionsOverview call and caches the icons and module captions its rows reuse. Rows are only
 * selectable and enabled, and each action row keeps the action's address in its first cell so the
 * selected action can be read back.
 */
#include "ui/main/actions_overview.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include <QStandardItemModel>

#include "model/channel.h"
#include "model/channel_action.h"
#include "model/module.h"
#include "ui/main/mod_resource.h"

namespace kalmor {
namespace {

const QColor kGroupBackground(125, 146, 180);
// No ItemIsEditable flag, so the overview cannot be typed into.
constexpr Qt::ItemFlags kRowFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;

QString ChannelText(const TChannel& channel) {
    // A channel named Pump with index 3 reads "Pump (CH3)".
    return QStringLiteral("%1 (CH%2)").arg(channel.Name()).arg(channel.Index());
}

// One fill makes tens of thousands of rows from a few pictures and a few hundred modules: each
// picture and module caption is made once per fill.
class TOverviewRows {
public:
    QList<QStandardItem*> GroupRow(const TChannel& channel, TActionType role) {
        const QString text = role == TActionType::atSubject
                                 ? QStringLiteral("%1 is controlled by:").arg(ChannelText(channel))
                                 : QStringLiteral("%1 controls:").arg(ChannelText(channel));
        // The second cell is empty but coloured too, so the group band spans both columns.
        QList<QStandardItem*> row{new QStandardItem(KindIcon(channel), text), new QStandardItem};
        for (QStandardItem* cell : row) {
            cell->setForeground(Qt::white);
            cell->setBackground(kGroupBackground);
            cell->setFlags(kRowFlags);
        }
        return row;
    }

    // The action is kept in the first cell, the one a selected row is read by.
    QList<QStandardItem*> ActionRow(const TChannelAction& action, const TChannel& other) {
        const QString party =
            QStringLiteral("%1, %2").arg(Caption(other.Module()), ChannelText(other));
        QList<QStandardItem*> row{new QStandardItem(KindIcon(other), party),
                                  new QStandardItem(arrow_, action.Text())};
        for (QStandardItem* cell : row) cell->setFlags(kRowFlags);
        // The pointer travels as a quintptr in Qt::UserRole; the model does not own the action.
        row.front()->setData(QVariant::fromValue(reinterpret_cast<quintptr>(&action)),
                             Qt::UserRole);
        return row;
    }

    // The channel's group of actions in that role, when it has any.
    void AddGroup(QStandardItemModel& model, const TChannel& channel, TActionType role) {
        std::vector<std::pair<const TChannelAction*, const TChannel*>> actions;
        for (const TChannelAction* action : channel.Actions()) {
            // The action counts as this channel's subject when its subject is this channel; the
            // other party is then the initiator, and otherwise the subject.
            const bool subject = action->Subject() == &channel;
            const TChannel* other = subject ? action->Initiator() : action->Subject();
            // Actions with no other party are left out of every group.
            if (subject == (role == TActionType::atSubject) && other != nullptr)
                actions.emplace_back(action, other);
        }
        if (actions.empty()) return;
        QList<QStandardItem*> group = GroupRow(channel, role);
        // Sized once: appending row by row regrows the group's table every time.
        group.front()->setRowCount(static_cast<int>(actions.size()));
        group.front()->setColumnCount(2);
        for (int r = 0; r < static_cast<int>(actions.size()); ++r) {
            const auto& [action, other] = actions[static_cast<size_t>(r)];
            const QList<QStandardItem*> row = ActionRow(*action, *other);
            group.front()->setChild(r, 0, row[0]);
            group.front()->setChild(r, 1, row[1]);
        }
        model.appendRow(group);
    }

private:
    QIcon KindIcon(const TChannel& channel) {
        const TImageRow row{TRowKind::rkChannel, channel.Module(), &channel, false};
        const TImageChoice choice = TModResource::ChooseImage(row, TImageKind::ikNormal);
        // Choices are compared one by one; the list holds one entry per distinct picture met in
        // this fill.
        for (const auto& [known, icon] : icons_)
            if (known == choice) return icon;
        icons_.emplace_back(choice, ModResource().Icon(choice));
        return icons_.back().second;
    }
    QString Caption(const TModule* module) {
        if (module == nullptr) return {};
        // try_emplace adds an empty caption only for a new module, which is then filled once; a
        // null module returns before this and is never stored.
        auto [at, added] = captions_.try_emplace(module);
        if (added) at->second = module->FullCaption();
        return at->second;
    }

    const QIcon arrow_ =
        ModResource().Icon({TImageList::ilNavigationTree, TModResource::kActionImage});
    std::vector<std::pair<TImageChoice, QIcon>> icons_;
    std::unordered_map<const TModule*, QString> captions_;
};

}  // namespace

void FillActionsOverview(QStandardItemModel& model, const std::vector<const TChannel*>& channels) {
    TOverviewRows rows;
    for (const TChannel* channel : channels) {
        if (channel->Actions().Count() == 0) continue;
        for (const TActionType role : {TActionType::atSubject, TActionType::atInitiator})
            if (channel->HasActionType(role)) rows.AddGroup(model, *channel, role);
    }
}

}  // namespace kalmor
