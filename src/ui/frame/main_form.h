#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QMainWindow>
#include <QPointer>

#include "bus/link_handle.h"
#include "model/kalmor.h"
#include "ui/frame/workbench.h"

class QSortFilterProxyModel;
class QTabWidget;
class QToolBar;
class QTreeView;

namespace kalmor {

class TAboutBox;
class TActionsOverviewModel;
class TApplicationSettings;
class TCommandTable;
class THelpWindow;
class THistory;
class TMenuHistory;
class TNavTreeModel;
class TProjectLock;
class TProjectPage;
class TWelcomePage;

// The program's main window: the frame every feature plugs into. It owns the window and its
// pages, the menu and bar layouts, the project file and the caption; the features (the features
// list) bring the commands and their windows.
class TMainForm : public QMainWindow, public TWorkbench {
    Q_OBJECT
public:
    static const char* const kCaption;

    // Runs the registrations before the menus and bars are built; the program's own list when
    // none is given.
    explicit TMainForm(TApplicationSettings& settings, QWidget* parent = nullptr,
                       const std::vector<TFeatureRegistration>& features = {});
    ~TMainForm() override;

    // The workbench.
    QMainWindow& Window() override { return *this; }
    TProject& Project() override { return *project_; }
    TProject& Project() const { return *project_; }
    TApplicationSettings& Settings() override { return settings_; }
    TCommandTable& Commands() override { return *commands_; }
    TCommandTable& Commands() const { return *commands_; }
    QTabWidget& Workspace() override { return *workspace_; }
    QTabWidget& Workspace() const { return *workspace_; }
    TNavigationPanel& Navigation() override { return *navigation_; }
    TActionsPage& ActionsPage() override { return *actionsPage_; }
    TSelection Selection() const override;
    TModule* SelectedModule() const override { return selectedModule_; }
    TChannel* SelectedChannel() const override { return selectedChannel_; }
    TChannelAction* SelectedAction() const override;
    bool Connected() const override;
    void ProjectChanged() override;
    void RefreshActions() override;
    void RequestRefreshActions() override;
    void ShowHelp(int topic) override;
    void SelectNodeOf(const TModule* module) override;
    void SelectNodeOf(const TChannel* channel) override;
    void AddModuleNode(TModule* module, bool select) override;
    void ReportLater(const QString& text, const QString& detail = {},
                     TMessageStyle style = TMessageStyle::msError) override;
    void TrackProjectWindow(QWidget* window) override;
    void Follow(TWorkbenchEvent event, std::function<void()> handler) override;
    void AddFeature(std::unique_ptr<TFeature> feature) override;
    using TWorkbench::Feature;

    THistory& History() const;
    TNavTreeModel& TreeModel() const;
    QSortFilterProxyModel& TreeProxy() const;
    QTreeView& Tree() const;
    TActionsOverviewModel& ActionsModel() const;
    THelpWindow& HelpWindow() const { return *help_; }
    // The About box made at start-up; the window makes its own when none was given.
    void SetAboutBox(TAboutBox* box) { aboutBox_ = box; }

    // Opens the file, then closes what is open (asking first) and shows it; reports a failure, and
    // a file that cannot be opened leaves the open project as it was.
    void OpenProjectFile(const QString& path);
    // Commits the project page and saves; reports a failure. Whether it saved. A project in the
    // scratch folder is saved as the user chooses, like Save As.
    bool SaveProject();
    // A folder that goes when the program ends (a demo's): a project there is never saved in it
    // by Save, nor remembered in the recent list.
    void SetScratchFolder(const QString& folder) { scratchFolder_ = folder; }
    // Closes the open project, asking to save it when it has changes. False when the user
    // cancelled or the save failed: the project then stays open.
    bool CloseProject();
    void ShowProjectPage();
    void CommitProjectPage();
    void RebuildTree();

protected:
    void closeEvent(QCloseEvent* event) override;
    std::vector<TFeature*> FeatureList() const override;

private:
    void BuildWidgets();
    void BuildWorkspace();
    void RegisterFileCommands();
    void RegisterHelpCommands();
    void BuildMenusAndBars();
    void AttachProject();
    void ProjectOpened();
    void ProjectClosed();
    void Notify(TWorkbenchEvent event);
    // Closes the windows that show the project, then frees the features and the views: all of
    // them go before the project does.
    void CloseProjectWindows();
    void TearDown();
    void SetProjectPagesVisible(bool visible);
    void UpdateCaption();
    void SelectionChanged();
    void OpenRecent(const QString& path);
    void OpenCommand();
    bool SaveProjectAs();
    bool WriteProject();
    bool InScratchFolder(const QString& path) const;
    void ShowAboutBox();
    bool IsOpen() const;
    void ShowReports();

    TApplicationSettings& settings_;
    std::unique_ptr<TProject> project_;
    // Held while a project from a file is open.
    std::unique_ptr<TProjectLock> lock_;
    QString scratchFolder_;
    TKalmorLink link_;
    TLinkHandle<TKalmor, TKalmorLink> linked_;
    TCommandTable* commands_ = nullptr;
    std::unique_ptr<TMenuHistory> history_;
    TNavigationPanel* navigation_ = nullptr;
    QToolBar* mainBar_ = nullptr;
    QTabWidget* workspace_ = nullptr;
    TWelcomePage* welcome_ = nullptr;
    TProjectPage* projectPage_ = nullptr;
    TActionsPage* actionsPage_ = nullptr;
    bool refreshQueued_ = false;
    THelpWindow* help_ = nullptr;
    TAboutBox* aboutBox_ = nullptr;
    std::unique_ptr<TAboutBox> ownAboutBox_;
    TModule* selectedModule_ = nullptr;
    TChannel* selectedChannel_ = nullptr;
    std::vector<std::unique_ptr<TFeature>> features_;
    std::multimap<TWorkbenchEvent, std::function<void()>> followers_;
    std::vector<QPointer<QWidget>> projectWindows_;
    struct TReport {
        QString text;
        QString detail;
        TMessageStyle style;
    };
    std::vector<TReport> reports_;
};

}  // namespace kalmor
