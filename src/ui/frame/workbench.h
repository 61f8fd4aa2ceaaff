#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "ui/frame/message_service.h"

class QMainWindow;
class QTabWidget;
class QWidget;

namespace kalmor {

class TActionsPage;
class TApplicationSettings;
class TChannel;
class TChannelAction;
class TCommandTable;
class TModule;
class TNavigationPanel;
class TProject;

// A feature's own state, owned by the main window from its registration until before the
// project goes.
class TFeature {
public:
    virtual ~TFeature() = default;
};

// What the tree has selected: nodes of one level only.
struct TSelection {
    std::vector<TModule*> modules;    // the selected module nodes
    std::vector<TChannel*> channels;  // the selected channel nodes
    int nodes = 0;                    // selected nodes of any kind, the project's among them
};

// Moments in the main window's life a feature may follow.
enum class TWorkbenchEvent {
    weProjectOpened,
    weProjectClosing,  // the project is about to close: stop what works on it
    weProjectChanged,  // an edit was made (after the views caught up)
    weSelectionChanged,
};

// All a feature may use of the main window: it registers its commands here, and reaches the
// project, the selection and the shared services through it.
class TWorkbench {
public:
    virtual ~TWorkbench() = default;

    // The owner of the feature's windows.
    virtual QMainWindow& Window() = 0;
    virtual TProject& Project() = 0;
    virtual TApplicationSettings& Settings() = 0;
    // For registering commands, menus and widgets; the layouts stay the frame's.
    virtual TCommandTable& Commands() = 0;
    // The pages of the workspace; a feature may add one of its own.
    virtual QTabWidget& Workspace() = 0;
    virtual TNavigationPanel& Navigation() = 0;
    virtual TActionsPage& ActionsPage() = 0;

    virtual TSelection Selection() const = 0;
    // The module of the first selected node, and its channel when that node is a channel.
    virtual TModule* SelectedModule() const = 0;
    virtual TChannel* SelectedChannel() const = 0;
    // The overview's selected action; null for none or a group row.
    virtual TChannelAction* SelectedAction() const = 0;
    virtual bool Connected() const = 0;

    // Every editing command ends here: the project is marked changed and the views follow.
    virtual void ProjectChanged() = 0;
    // Refills the actions overview and the transfer log, now or once the current event is done.
    virtual void RefreshActions() = 0;
    virtual void RequestRefreshActions() = 0;
    virtual void ShowHelp(int topic) = 0;
    virtual void SelectNodeOf(const TModule* module) = 0;
    virtual void SelectNodeOf(const TChannel* channel) = 0;
    // Shows the module's node (it gets one as it joins the project), selected if asked.
    virtual void AddModuleNode(TModule* module, bool select) = 0;

    // Shows the message once the current event is done: never inside a transport's or the
    // core's notification, whose work a modal box would suspend.
    virtual void ReportLater(const QString& text, const QString& detail = {},
                             TMessageStyle style = TMessageStyle::msError) = 0;
    // A window that shows the project: closed and freed before the project closes or the main
    // window goes.
    virtual void TrackProjectWindow(QWidget* window) = 0;
    // Runs the handler at each such moment while the main window lives.
    virtual void Follow(TWorkbenchEvent event, std::function<void()> handler) = 0;
    // The message seam every question and report goes through.
    TMessageService& Messages() { return kalmor::Messages(); }

    // Keeps the feature until the project's views go.
    virtual void AddFeature(std::unique_ptr<TFeature> feature) = 0;
    // The feature of that class; null when none was registered.
    template <typename T>
    T* Feature() const {
        for (TFeature* feature : FeatureList())
            if (auto* found = dynamic_cast<T*>(feature)) return found;
        return nullptr;
    }

protected:
    virtual std::vector<TFeature*> FeatureList() const = 0;
};

// One feature's registration: it adds its commands, windows and state to the workbench.
using TFeatureRegistration = void (*)(TWorkbench& workbench);

}  // namespace kalmor
