// The navigation tree's behaviour and the commands that work on it.
#include "ui/navigation/navigation_feature.h"

#include <algorithm>

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeView>

#include "model/channel.h"
#include "model/channel_action.h"
#include "model/module.h"
#include "project/project.h"
#include "ui/actions/actions_page.h"
#include "ui/frame/application.h"
#include "ui/frame/commands.h"
#include "ui/frame/message_service.h"
#include "ui/frame/workbench.h"
#include "ui/navigation/nav_tree_model.h"
#include "ui/navigation/navigation_panel.h"

namespace kalmor {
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

class TNavigationFeature : public QObject, public TFeature {
public:
    explicit TNavigationFeature(TWorkbench& workbench)
        : workbench_(workbench),
          panel_(workbench.Navigation()),
          tree_(panel_.Tree()),
          model_(panel_.Model()) {
        Wire();
        WireDragAndDrop();
        RegisterCommands();
    }
    ~TNavigationFeature() override {
        tree_.removeEventFilter(this);
        model_.OnCopyDrop = nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Wire();
    void WireDragAndDrop();
    void RegisterCommands();
    void CopyActions(TChannel& dragged, TChannel& target);
    void AskChannelStates(const QModelIndex& node);
    void ChannelDoubleClicked(const QModelIndex& node);
    void ShowTreeMenu(const QPoint& at);
    void RemoveModules();
    void FactoryDefaults();
    QModelIndex Source(const QModelIndex& node) const { return panel_.Proxy().mapToSource(node); }

    TWorkbench& workbench_;
    TNavigationPanel& panel_;
    QTreeView& tree_;
    TNavTreeModel& model_;
};

void TNavigationFeature::Wire() {
    connect(&tree_, &QTreeView::expanded, this, [this](const QModelIndex& node) {
        RunCommand([&] { AskChannelStates(Source(node)); });
    });
    // The new name is in; writing it to the modules waits until the editor has closed.
    connect(&model_, &TNavTreeModel::Renamed, this, [this] {
        workbench_.ActionsPage().View().viewport()->update();
        QMetaObject::invokeMethod(
            this, [this] { RunCommand([this] { workbench_.ProjectChanged(); }); },
            Qt::QueuedConnection);
    });
    tree_.installEventFilter(this);
    connect(&tree_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& node) {
        RunCommand([&] { ChannelDoubleClicked(Source(node)); });
    });
    tree_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&tree_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { RunCommand([&] { ShowTreeMenu(at); }); });
}

// A channel dragged onto another: with Ctrl held the dragged button's actions are copied; a plain
// drop makes an action between the two once the action editor takes it.
void TNavigationFeature::WireDragAndDrop() {
    tree_.setDragEnabled(true);
    tree_.setAcceptDrops(true);
    tree_.setDropIndicatorShown(true);
    tree_.setDragDropMode(QAbstractItemView::DragDrop);
    tree_.setDefaultDropAction(Qt::MoveAction);
    model_.OnCopyDrop = [this](TChannel* dragged, TChannel* target) {
        // After the drag has ended: a box inside the platform's drop handling may not run.
        QMetaObject::invokeMethod(
            this,
            [this, dragged, target, from = dragged->Module(), to = target->Module()] {
                if (model_.Shows(from, dragged) && model_.Shows(to, target))
                    RunCommand([&] { CopyActions(*dragged, *target); });
            },
            Qt::QueuedConnection);
    };
}

void TNavigationFeature::CopyActions(TChannel& dragged, TChannel& target) {
    if (Ask(QStringLiteral("Are you sure you want to copy all actions to this channel?"),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    dragged.Actions().CopyTo(target.Actions());
    workbench_.ProjectChanged();
}

// A module opened while connected asks its channels what state they are in.
void TNavigationFeature::AskChannelStates(const QModelIndex& node) {
    if (!workbench_.Connected() || model_.KindOf(node) != TRowKind::rkModule) return;
    for (const auto& channel : model_.ModuleOf(node)->Channels())
        if (!channel->Local()) channel->RequestStatus();
}

// A channel that takes part in no actions says so; one that does will open the action editor.
void TNavigationFeature::ChannelDoubleClicked(const QModelIndex& node) {
    const TChannel* channel = model_.ChannelOf(node);
    if (channel == nullptr) return;
    if (!channel->HasActionType(TActionType::atSubject) &&
        !channel->HasActionType(TActionType::atInitiator)) {
        ShowError(QStringLiteral("This channel cannot be used to configure actions"));
        return;
    }
    if (QAction* add = workbench_.Commands().Action(QStringLiteral("actAddAction"))) add->trigger();
}

// A right click selects the node under it; a single selected module or channel gets its menu.
void TNavigationFeature::ShowTreeMenu(const QPoint& at) {
    const QModelIndex node = tree_.indexAt(at);
    if (node.isValid() && !tree_.selectionModel()->isRowSelected(node.row(), node.parent()))
        tree_.selectionModel()->select(
            node, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QModelIndexList nodes = panel_.SelectedNodes();
    if (nodes.size() != 1) return;
    const TRowKind kind = model_.KindOf(nodes.constFirst());
    const char* name = kind == TRowKind::rkModule    ? "pmModule"
                       : kind == TRowKind::rkChannel ? "pmChannel"
                                                     : nullptr;
    if (QMenu* menu = name != nullptr ? workbench_.Commands().Menu(QLatin1String(name)) : nullptr)
        menu->popup(tree_.viewport()->mapToGlobal(at));
}

void TNavigationFeature::RemoveModules() {
    const std::vector<TModule*> modules = panel_.SelectedModules();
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
    if (Ask(question, QMessageBox::Yes | QMessageBox::No, TMessageStyle::msInformation,
            QMessageBox::No, detail) != QMessageBox::Yes)
        return;
    TProject& project = workbench_.Project();
    // The overview and the transfer log follow the removal through the main window.
    for (TModule* module : modules) project.Modules().Delete(module);
    // The other modules changed too: auto-write must take them to the bus.
    if (others > 0) workbench_.ProjectChanged();
}

void TNavigationFeature::FactoryDefaults() {
    TModule* module = workbench_.SelectedModule();
    if (module == nullptr ||
        Ask(QStringLiteral("Reset this module to its factory defaults?\n\nThis operation cannot be "
                           "undone."),
            QMessageBox::Ok | QMessageBox::Cancel, TMessageStyle::msWarning) != QMessageBox::Ok)
        return;
    module->ResetToDefaults();
    workbench_.ProjectChanged();
}

// The Delete key removes the selected modules.
bool TNavigationFeature::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &tree_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            RunCommand([this] { RemoveModules(); });
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TNavigationFeature::RegisterCommands() {
    TCommandTable& commands = workbench_.Commands();
    const auto modulesSelected = [this] { return !panel_.SelectedModules().empty(); };
    commands.Register({"actRemoveModule", "&Remove module", {}, modulesSelected, {}, [this] {
                           RemoveModules();
                       }});
    commands.Register({"actFactoryDefaults",
                       "&Factory Defaults",
                       {},
                       [this] { return workbench_.SelectedModule() != nullptr; },
                       {},
                       [this] { FactoryDefaults(); }});
    const auto renamable = [this] {
        const QModelIndexList nodes = panel_.SelectedNodes();
        return nodes.size() == 1 && model_.KindOf(nodes.constFirst()) != TRowKind::rkProject &&
               (model_.flags(nodes.constFirst()) & Qt::ItemIsEditable);
    };
    commands.Register({"actRename", "&Rename", QKeySequence(Qt::Key_F2), renamable, {}, [this] {
                           const QModelIndexList nodes = panel_.SelectedNodes();
                           if (nodes.size() == 1)
                               tree_.edit(panel_.Proxy().mapFromSource(nodes.constFirst()));
                       }});
    commands.Register({"actExpandAll", "&Expand All", {}, {}, {}, [this] { tree_.expandAll(); }});
    // The project node stays open: its modules are what the tree is for.
    commands.Register({"actCollapseAll", "&Collapse All", {}, {}, {}, [this] {
                           tree_.collapseAll();
                           tree_.expand(panel_.Proxy().mapFromSource(model_.ProjectIndex()));
                       }});
}

}  // namespace

void RegisterNavigation(TWorkbench& workbench) {
    workbench.AddFeature(std::make_unique<TNavigationFeature>(workbench));
}

}  // namespace kalmor
