// The navigation tree's own behaviour and the commands that work on it.
#include <algorithm>

#include <QItemSelectionModel>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QTreeView>

#include "model/channel.h"
#include "model/module.h"
#include "ui/main/application.h"
#include "ui/main/commands.h"
#include "ui/main/main_form.h"
#include "ui/main/nav_tree_editor.h"
#include "ui/main/nav_tree_model.h"

namespace kalmor {

void TMainForm::WireTree() {
    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) { KeepSelectionOnOneLevel(selected); });
    connect(tree_, &QTreeView::expanded, this, [this](const QModelIndex& node) {
        RunCommand([&] { AskChannelStates(treeProxy_->mapToSource(node)); });
    });
    tree_->setItemDelegateForColumn(TNavTreeModel::kNameColumn, new TNavNameDelegate(tree_));
    tree_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    connect(treeModel_, &TNavTreeModel::Renamed, this, [this] {
        actionsView_->viewport()->update();
        ProjectChanged();
    });
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowTreeMenu(at); });
}

// Nodes of one level only: a node of another level starts a new selection.
void TMainForm::KeepSelectionOnOneLevel(const QItemSelection& selected) {
    if (selected.isEmpty()) return;
    const auto kind = [this](const QModelIndex& node) {
        return treeModel_->KindOf(treeProxy_->mapToSource(node));
    };
    const TRowKind level = kind(selected.indexes().constFirst());
    const QModelIndexList rows = tree_->selectionModel()->selectedRows();
    if (std::all_of(rows.begin(), rows.end(),
                    [&](const QModelIndex& n) { return kind(n) == level; }))
        return;
    QItemSelection kept;
    for (const QModelIndex& node : selected.indexes())
        if (kind(node) == level) kept.select(node, node);
    tree_->selectionModel()->select(
        kept, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// A module opened while connected asks its channels what state they are in.
void TMainForm::AskChannelStates(const QModelIndex& node) {
    if (!Connected() || treeModel_->KindOf(node) != TRowKind::rkModule) return;
    for (const auto& channel : treeModel_->ModuleOf(node)->Channels())
        if (!channel->Local()) channel->RequestStatus();
}

// A right click selects the node under it; a single selected module or channel gets its menu.
void TMainForm::ShowTreeMenu(const QPoint& at) {
    const QModelIndex node = tree_->indexAt(at);
    if (node.isValid() && !tree_->selectionModel()->isRowSelected(node.row(), node.parent()))
        tree_->selectionModel()->select(
            node, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QModelIndexList nodes = SelectedNodes();
    if (nodes.size() != 1) return;
    const TRowKind kind = treeModel_->KindOf(nodes.constFirst());
    const char* name = kind == TRowKind::rkModule    ? "pmModule"
                       : kind == TRowKind::rkChannel ? "pmChannel"
                                                     : nullptr;
    if (QMenu* menu = name != nullptr ? commands_->Menu(QLatin1String(name)) : nullptr)
        menu->popup(tree_->viewport()->mapToGlobal(at));
}

void TMainForm::RegisterTreeCommands() {
    const auto renamable = [this] {
        const QModelIndexList nodes = SelectedNodes();
        return nodes.size() == 1 && treeModel_->KindOf(nodes.constFirst()) != TRowKind::rkProject &&
               (treeModel_->flags(nodes.constFirst()) & Qt::ItemIsEditable);
    };
    commands_->Register({"actRename", "&Rename", QKeySequence(Qt::Key_F2), renamable, {}, [this] {
                             const QModelIndexList nodes = SelectedNodes();
                             if (nodes.size() == 1)
                                 tree_->edit(treeProxy_->mapFromSource(nodes.constFirst()));
                         }});
    commands_->Register(
        {"actExpandAll", "&Expand All", {}, {}, {}, [this] { tree_->expandAll(); }});
    // The project node stays open: its modules are what the tree is for.
    commands_->Register({"actCollapseAll", "&Collapse All", {}, {}, {}, [this] {
                             tree_->collapseAll();
                             tree_->expand(treeProxy_->mapFromSource(treeModel_->ProjectIndex()));
                         }});
}

}  // namespace kalmor
