// The actions overview: its columns, and its commands for deleting one action and clearing the
// selected nodes'.
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QTreeView>

#include "model/channel.h"
#include "model/channel_action.h"
#include "model/errors.h"
#include "model/module.h"
#include "project/application_settings.h"
#include "project/project.h"
#include "ui/main/application.h"
#include "ui/main/commands.h"
#include "ui/main/main_form.h"
#include "ui/main/message_service.h"
#include "ui/main/nav_tree_model.h"
#include "ui/main/row_height_delegate.h"

namespace kalmor {

namespace {

constexpr int kOverviewRowHeight = 24;

}  // namespace

void TMainForm::SetUpActionsView() {
    actionsView_->setItemDelegate(new TRowHeightDelegate(kOverviewRowHeight, actionsView_));
    actionsView_->setUniformRowHeights(true);
    for (int column = 0; column < int(kOverviewColumnWidths.size()); ++column) {
        int width = kOverviewColumnWidths[size_t(column)];
        try {
            width = settings_.ColumnWidth(column, width);
        } catch (const EConvertError&) {
            // A width that is not a number is as good as none.
        }
        actionsView_->setColumnWidth(column, width);
        savedColumnWidths_[size_t(column)] = width;
    }
    // Dragging a column edge resizes it pixel by pixel; the width is kept when the mouse lets go.
    actionsView_->header()->viewport()->installEventFilter(this);
}

void TMainForm::SaveColumnWidths() {
    for (int column = 0; column < int(savedColumnWidths_.size()); ++column) {
        const int width = actionsView_->columnWidth(column);
        if (width == savedColumnWidths_[size_t(column)]) continue;
        savedColumnWidths_[size_t(column)] = width;
        try {
            settings_.SetColumnWidth(column, width);
        } catch (const EFileError& error) {
            // Said once: the store will not be writable on the next resize either.
            if (!columnWidthsUnwritable_) ShowError(QString::fromStdString(error.what()));
            columnWidthsUnwritable_ = true;
            return;
        }
    }
}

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
