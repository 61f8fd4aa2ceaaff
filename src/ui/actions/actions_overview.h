#pragma once

#include <vector>

#include <QAbstractItemModel>
#include <QIcon>
#include <QString>

#include "bus/link_handle.h"
#include "model/channel.h"
#include "model/kalmor.h"
#include "ui/shared/mod_resource.h"

namespace kalmor {

class TChannelAction;
class TModule;
class TProject;

// The actions of the channels the selected nodes contribute, in order: per channel with
// actions, a group of the actions it is subject of, then a group of those it starts, each action
// under it as the other party and the action's text. Groups without rows are left out.
//
// Rows are made from the project when a view asks for them, so a selection of every module
// costs only what is on screen. The model follows the manager's notifications: whatever an
// action or module change may have freed is forgotten at once and looked up again on the next
// question, so no deletion leaves it pointing at freed memory.
class TActionsOverviewModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 2;

    explicit TActionsOverviewModel(TProject& project, QObject* parent = nullptr);
    ~TActionsOverviewModel() override;

    // Shows the actions of these channels.
    void Show(const std::vector<const TChannel*>& channels);
    void Clear();
    // The action of an action row; null for a group row or an invalid index.
    TChannelAction* ActionOf(const QModelIndex& index) const;
    // Action rows under all groups.
    int ActionRowCount() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct TGroup {
        const TChannel* channel;
        TActionType role;
        // The group's actions with their other party, found on the first question.
        mutable std::vector<std::pair<const TChannelAction*, const TChannel*>> actions;
        mutable bool listed = false;
    };

    // Groups are found again after a change; nothing is read inside a notification.
    void Invalidate();
    void ModuleRemoving(const TModule* module);
    void EnsureGroups() const;
    const TGroup& GroupAt(int row) const;
    void ListActions(const TGroup& group) const;
    QVariant GroupData(const TGroup& group, int column, int role) const;
    QVariant ActionData(const TGroup& group, int row, int column, int role) const;
    QIcon KindIcon(const TChannel& channel) const;

    TProject& project_;
    TKalmorLink link_;
    TLinkHandle<TKalmor, TKalmorLink> linked_;
    std::vector<const TChannel*> channels_;
    // Channels of more than one module are shown: a group row then names its module too.
    bool severalModules_ = false;
    mutable std::vector<TGroup> groups_;
    mutable bool stale_ = false;
    mutable std::vector<std::pair<TImageChoice, QIcon>> icons_;
    QIcon arrow_;
};

}  // namespace kalmor
