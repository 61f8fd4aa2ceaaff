/*
 * Registers the actions page's delete and clear commands in the workbench command table, and binds
 * the bare Delete key on the page's tree view to the delete action. The enable checks read the
 * view's selection and the page model's row count. Both actions ask for confirmation before they
 * change the project, then call ProjectChanged. The constructor installs the feature as the view's
 * event filter and the destructor removes it, so the page must still exist when the feature is
 * destroyed.
 */
#include "ui/actions/actions_feature.h"

#include <set>
#include <vector>

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTreeView>

#include "model/channel.h"
#include "model/channel_action.h"
#include "model/module.h"
#include "ui/actions/actions_overview.h"
#include "ui/actions/actions_page.h"
#include "ui/frame/application.h"
#include "ui/frame/commands.h"
#include "ui/frame/message_service.h"
#include "ui/frame/workbench.h"

namespace kalmor {
namespace {

class TActionsFeature : public QObject, public TFeature {
public:
    explicit TActionsFeature(TWorkbench& workbench)
        : workbench_(workbench), page_(workbench.ActionsPage()) {
        TCommandTable& commands = workbench_.Commands();
        // Until the view has a model its selection model can be null, so that is checked before
        // asking for a selection.
        const auto rowSelected = [this] {
            return page_.View().selectionModel() != nullptr &&
                   page_.View().selectionModel()->hasSelection();
        };
        commands.Register(
            {"actDeleteAction", "&Delete", {}, rowSelected, {}, [this] { DeleteAction(); }});
        // Clear is enabled while the page model has at least one top-level row.
        commands.Register({"actClearActions",
                           "&Clear",
                           {},
                           [this] { return page_.Model().rowCount() > 0; },
                           {},
                           [this] { ClearActions(); }});
        page_.View().installEventFilter(this);
    }
    ~TActionsFeature() override { page_.View().removeEventFilter(this); }

protected:
    // The Delete key removes the selected action.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &page_.View() && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Only the unmodified key is caught; Shift+Delete and other combinations still reach
            // the view.
            if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
                RunCommand([this] { DeleteAction(); });
                // Returning true consumes the key press, so the view never handles it itself.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void DeleteAction() {
        // Looked up again after the question: the action may have gone meanwhile.
        if (workbench_.SelectedAction() == nullptr ||
            Ask(QStringLiteral("Remove the selected action?"),
                QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
        if (TChannelAction* action = workbench_.SelectedAction()) {
            TChannelActions::DeleteAction(action);
            workbench_.ProjectChanged();
        }
    }

    void ClearActions() {
        const TSelection selection = workbench_.Selection();
        // Clear covers the directly selected channels plus every channel of each selected module.
        std::vector<TChannel*> channels = selection.channels;
        for (TModule* module : selection.modules)
            for (const auto& item : module->Channels()) channels.push_back(item.get());
        // Each action counted once, though it stands in the lists of both its channels.
        std::set<const TChannelAction*> actions;
        int withActions = 0;
        for (const TChannel* channel : channels) {
            for (const TChannelAction* action : channel->Actions()) actions.insert(action);
            // Counts channels that have at least one action, for the confirmation text.
            withActions += channel->Actions().Count() > 0 ? 1 : 0;
        }
        const QString detail = QStringLiteral("This removes %1 action(s) of %2 channel(s).")
                                   .arg(actions.size())
                                   .arg(withActions);
        // No is the default button, so pressing Enter in the dialog clears nothing.
        if (Ask(QStringLiteral("Remove all actions?"), QMessageBox::Yes | QMessageBox::No,
                TMessageStyle::msInformation, QMessageBox::No, detail) != QMessageBox::Yes)
            return;
        // Clear is called on every collected channel, including those without actions.
        for (TChannel* channel : channels) channel->Actions().Clear();
        workbench_.ProjectChanged();
    }

    TWorkbench& workbench_;
    TActionsPage& page_;
};

}  // namespace

void RegisterActions(TWorkbench& workbench) {
    workbench.AddFeature(std::make_unique<TActionsFeature>(workbench));
}

}  // namespace kalmor
