// The commands on the actions overview: deleting one action, clearing the selected nodes'.
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QTreeView>

#include "model/channel.h"
#include "model/channel_action.h"
#include "model/module.h"
#include "project/project.h"
#include "ui/main/commands.h"
#include "ui/main/main_form.h"
#include "ui/main/message_service.h"
#include "ui/main/nav_tree_model.h"

namespace kalmor {

void TMainForm::RegisterActionCommands() {
    const auto rowSelected = [this] {
        return actionsView_->selectionModel() != nullptr &&
               actionsView_->selectionModel()->hasSelection();
    };
    commands_->Register(
        {"actDeleteAction", "&Delete", {}, rowSelected, {}, [this] { DeleteActionCommand(); }});
    commands_->Register({"actClearActions",
                         "&Clear",
                         {},
                         [this] { return actionsModel_->rowCount() > 0; },
                         {},
                         [this] { ClearActionsCommand(); }});
    connect(actionsModel_, &QAbstractItemModel::rowsInserted, this,
            [this] { commands_->RequestUpdate(); });
    connect(actionsModel_, &QAbstractItemModel::rowsRemoved, this,
            [this] { commands_->RequestUpdate(); });
    connect(actionsView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { commands_->RequestUpdate(); });
}

// The action of the overview's selected row; null for a group row, or when the action is no
// longer in the project.
TChannelAction* TMainForm::SelectedAction() const {
    const QModelIndexList rows = actionsView_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return nullptr;
    const auto* action = reinterpret_cast<const TChannelAction*>(
        rows.constFirst().data(Qt::UserRole).value<quintptr>());
    if (action == nullptr) return nullptr;
    for (const TModule* module : project_->Modules()) {
        for (const auto& channel : module->Channels()) {
            if (channel->Actions().Contains(action)) return const_cast<TChannelAction*>(action);
        }
    }
    return nullptr;
}

void TMainForm::DeleteActionCommand() {
    TChannelAction* action = SelectedAction();
    if (action == nullptr || Ask(QStringLiteral("Remove the selected action?"),
                                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    ClearActionsOverview();  // before the action goes
    TChannelActions::DeleteAction(action);
    ProjectChanged();
}

void TMainForm::ClearActionsCommand() {
    if (Ask(QStringLiteral("Remove all actions?"), QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    ClearActionsOverview();
    for (const QModelIndex& node : SelectedNodes()) {
        if (TChannel* channel = treeModel_->ChannelOf(node)) {
            channel->Actions().Clear();
        } else if (TModule* module = treeModel_->ModuleOf(node)) {
            for (const auto& item : module->Channels()) item->Actions().Clear();
        }
    }
    RefreshActions();
    tree_->viewport()->update();
    ProjectChanged();
}

}  // namespace kalmor
