#include "ui/main/actions_overview.h"

#include <QStandardItemModel>

#include "model/channel.h"
#include "model/channel_action.h"
#include "model/module.h"
#include "ui/main/mod_resource.h"

namespace kalmor {
namespace {

const QColor kGroupBackground(125, 146, 180);

QString ChannelText(const TChannel& channel) {
    return QStringLiteral("%1 (CH%2)").arg(channel.Name()).arg(channel.Index());
}

QIcon KindIcon(const TChannel& channel) {
    const TImageRow row{TRowKind::rkChannel, channel.Module(), &channel, false};
    return ModResource().Icon(TModResource::ChooseImage(row, TImageKind::ikNormal));
}

QList<QStandardItem*> GroupRow(const TChannel& channel, TActionType role) {
    const QString text = role == TActionType::atSubject
                             ? QStringLiteral("%1 is controlled by:").arg(ChannelText(channel))
                             : QStringLiteral("%1 controls:").arg(ChannelText(channel));
    QList<QStandardItem*> row{new QStandardItem(KindIcon(channel), text), new QStandardItem};
    for (QStandardItem* cell : row) {
        cell->setForeground(Qt::white);
        cell->setBackground(kGroupBackground);
        cell->setEditable(false);
    }
    return row;
}

QList<QStandardItem*> ActionRow(const TChannelAction& action, const TChannel& other) {
    const QString party = QStringLiteral("%1, %2").arg(
        other.Module() != nullptr ? other.Module()->FullCaption() : QString(), ChannelText(other));
    const QIcon arrow =
        ModResource().Icon({TImageList::ilNavigationTree, TModResource::kActionImage});
    QList<QStandardItem*> row{new QStandardItem(KindIcon(other), party),
                              new QStandardItem(arrow, action.Text())};
    for (QStandardItem* cell : row) {
        cell->setEditable(false);
        cell->setData(QVariant::fromValue(reinterpret_cast<quintptr>(&action)), Qt::UserRole);
    }
    return row;
}

}  // namespace

void FillActionsOverview(QStandardItemModel& model, const std::vector<const TChannel*>& channels) {
    for (const TChannel* channel : channels) {
        if (channel->Actions().Count() == 0) continue;
        for (const TActionType role : {TActionType::atSubject, TActionType::atInitiator}) {
            if (!channel->HasActionType(role)) continue;
            QList<QStandardItem*> group = GroupRow(*channel, role);
            for (const TChannelAction* action : channel->Actions()) {
                const bool subject = action->Subject() == channel;
                if (subject != (role == TActionType::atSubject)) continue;
                const TChannel* other = subject ? action->Initiator() : action->Subject();
                if (other != nullptr) group.front()->appendRow(ActionRow(*action, *other));
            }
            if (group.front()->rowCount() > 0)
                model.appendRow(group);
            else
                qDeleteAll(group);
        }
    }
}

}  // namespace kalmor
