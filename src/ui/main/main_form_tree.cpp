// The navigation tree's own behaviour and the commands that work on it.
#include <algorithm>

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QTreeView>

#include "model/channel.h"
#include "model/channel_action.h"
#include "model/module.h"
#include "project/project.h"
#include "ui/main/application.h"
#include "ui/main/commands.h"
#include "ui/main/main_form.h"
#include "ui/main/message_service.h"
#include "ui/main/nav_tree_editor.h"
#include "ui/main/nav_tree_model.h"

namespace kalmor {

void TMainForm::WireTree() {
    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) { KeepSelectionOnOneLevel(selected); });
    connect(tree_, &QTreeView::expanded, this, [this](const QModelIndex& node) {
        RunCommand([&] { AskChannelStates(treeProxy_->mapToSource(node)); });
    });
    tree_->setItemDelegate(new TRowHeightDelegate(TNavNameDelegate::kRowHeight, tree_));
    tree_->setItemDelegateForColumn(TNavTreeModel::kNameColumn, new TNavNameDelegate(tree_));
    tree_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    connect(treeModel_, &TNavTreeModel::Renamed, this, [this] {
        actionsView_->viewport()->update();
        ProjectChanged();
    });
    tree_->installEventFilter(this);
    connect(tree_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& node) {
        RunCommand([&] { ChannelDoubleClicked(treeProxy_->mapToSource(node)); });
    });
    WireDragAndDrop();
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowTreeMenu(at); });
}

// A channel dragged onto another: with Ctrl held the dragged button's actions are copied; a plain
// drop makes an action between the two once the action editor takes it.
void TMainForm::WireDragAndDrop() {
    tree_->setDragEnabled(true);
    tree_->setAcceptDrops(true);
    tree_->setDropIndicatorShown(true);
    tree_->setDragDropMode(QAbstractItemView::DragDrop);
    tree_->setDefaultDropAction(Qt::MoveAction);
    treeModel_->OnCopyDrop = [this](TChannel* dragged, TChannel* target) {
        // After the drag has ended: a box inside the platform's drop handling may not run.
        QMetaObject::invokeMethod(
            this,
            [this, dragged, target, from = dragged->Module(), to = target->Module()] {
                if (treeModel_->Shows(from, dragged) && treeModel_->Shows(to, target))
                    RunCommand([&] { CopyActionsCommand(*dragged, *target); });
            },
            Qt::QueuedConnection);
    };
}

void TMainForm::CopyActionsCommand(TChannel& dragged, TChannel& target) {
    if (Ask(QStringLiteral("Are you sure you want to copy all actions to this channel?"),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    dragged.Actions().CopyTo(target.Actions());
    ProjectChanged();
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

// A channel that takes part in no actions says so; one that does will open the action editor.
void TMainForm::ChannelDoubleClicked(const QModelIndex& node) {
    const TChannel* channel = treeModel_->ChannelOf(node);
    if (channel == nullptr) return;
    if (!channel->HasActionType(TActionType::atSubject) &&
        !channel->HasActionType(TActionType::atInitiator)) {
        ShowError(QStringLiteral("This channel cannot be used to configure actions"));
        return;
    }
    if (QAction* add = commands_->Action(QStringLiteral("actAddAction"))) add->trigger();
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

namespace {

// Actions between the modules and modules that stay: removing the modules takes them too.
int ActionsWithOthers(const std::vector<TModule*>& modules) {
    const auto leaving = [&modules](const TChannel* channel) {
        return channel != nullptr &&
               std::find(modules.begin(), modules.end(), channel->Module()) != modules.end();
    };
    int count = 0;
    for (const TModule* module : modules) {
        for (const auto& channel : module->Channels()) {
            for (const TChannelAction* action : channel->Actions()) {
                const TChannel* other =
                    action->Subject() == channel.get() ? action->Initiator() : action->Subject();
                count += leaving(other) ? 0 : 1;
            }
        }
    }
    return count;
}

}  // namespace

std::vector<TModule*> TMainForm::SelectedModules() const {
    std::vector<TModule*> modules;
    for (const QModelIndex& node : SelectedNodes()) {
        if (treeModel_->KindOf(node) == TRowKind::rkModule)
            modules.push_back(treeModel_->ModuleOf(node));
    }
    return modules;
}

void TMainForm::RemoveModulesCommand() {
    const std::vector<TModule*> modules = SelectedModules();
    if (modules.empty()) return;
    const QString question =
        modules.size() < 2 ? QStringLiteral("Remove module '%1' from this project?")
                                 .arg(modules.front()->Caption())
                           : QStringLiteral("Removes the %1 selected modules from this project?")
                                 .arg(modules.size());
    // Other modules lose the actions they share with these, which the question should say.
    const int others = ActionsWithOthers(modules);
    const QString detail =
        others > 0 ? QStringLiteral("This also removes %1 action(s) of other modules.").arg(others)
                   : QString();
    if (Messages().Message(TMessageStyle::msInformation, MessageTitle(), question,
                           QMessageBox::Yes | QMessageBox::No, detail) != QMessageBox::Yes)
        return;
    ClearActionsOverview();  // before any of its actions goes
    for (TModule* module : modules) project_->Modules().Delete(module);
    RefreshActions();
    // The other modules changed too: auto-write must take them to the bus.
    if (others > 0) ProjectChanged();
}

void TMainForm::FactoryDefaultsCommand() {
    TModule* module = selectedModule_;
    if (module == nullptr ||
        Ask(QStringLiteral("Reset this module to its factory defaults?\n\nThis operation cannot be "
                           "undone."),
            QMessageBox::Ok | QMessageBox::Cancel, TMessageStyle::msWarning) != QMessageBox::Ok)
        return;
    ClearActionsOverview();
    module->ResetToDefaults();
    RefreshActions();
    tree_->viewport()->update();
    ProjectChanged();
}

// The Delete key removes modules in the tree and an action in the overview.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    const bool deleteKey = event->type() == QEvent::KeyPress &&
                           static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
                           static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier;
    if (watched == tree_ && event->type() == QEvent::KeyPress &&
        StepResponseTime(*static_cast<QKeyEvent*>(event)))
        return true;
    if (deleteKey && watched == tree_) {
        RunCommand([this] { RemoveModulesCommand(); });
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease &&
        watched == actionsView_->header()->viewport()) {
        // The header finishes its resize after this event.
        QMetaObject::invokeMethod(
            this, [this] { RunCommand([this] { SaveColumnWidths(); }); }, Qt::QueuedConnection);
    }
    if (deleteKey && watched == actionsView_) {
        RunCommand([this] { DeleteActionCommand(); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::RegisterTreeCommands() {
    const auto modulesSelected = [this] { return !SelectedModules().empty(); };
    commands_->Register({"actRemoveModule", "&Remove module", {}, modulesSelected, {}, [this] {
                             RemoveModulesCommand();
                         }});
    commands_->Register({"actFactoryDefaults",
                         "&Factory Defaults",
                         {},
                         [this] { return selectedModule_ != nullptr; },
                         {},
                         [this] { FactoryDefaultsCommand(); }});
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
