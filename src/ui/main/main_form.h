#pragma once

#include <memory>

#include <QMainWindow>
#include <QModelIndexList>

#include "model/kalmor.h"

class QSortFilterProxyModel;
class QStandardItemModel;
class QTabWidget;
class QToolBar;
class QTreeView;
class QTreeWidget;

namespace kalmor {

class TAboutBox;
class TApplicationSettings;
class TChannel;
class TCommandTable;
class THelpWindow;
class THistory;
class TMenuHistory;
class TModule;
class TNavTreeModel;
class TProject;
class TProjectPage;
class TWelcomePage;

// The program's main window and the owner of its state: the one project, the recent list, the
// navigation tree, the pages, and every command the user runs.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    static const char* const kCaption;

    explicit TMainForm(TApplicationSettings& settings, QWidget* parent = nullptr);
    ~TMainForm() override;

    TProject& Project() const { return *project_; }
    TApplicationSettings& Settings() const { return settings_; }
    THistory& History() const;
    TCommandTable& Commands() const { return *commands_; }
    TNavTreeModel& TreeModel() const { return *treeModel_; }
    QSortFilterProxyModel& TreeProxy() const { return *treeProxy_; }
    QTreeView& Tree() const { return *tree_; }
    QTabWidget& Workspace() const { return *workspace_; }
    THelpWindow& HelpWindow() const { return *help_; }
    // The About box made at start-up; the window makes its own when none was given.
    void SetAboutBox(TAboutBox* box) { aboutBox_ = box; }

    // The module of the first selected node, and its channel when that node is a channel.
    TModule* SelectedModule() const { return selectedModule_; }
    TChannel* SelectedChannel() const { return selectedChannel_; }

    // Closes what is open (asking first), then opens the file; reports a failure.
    void OpenProjectFile(const QString& path);
    // Commits the project page and saves; reports a failure. Whether it saved.
    bool SaveProject();
    // Closes the open project, asking to save it when it has changes. False when the user
    // cancelled or the save failed: the project then stays open.
    bool CloseProject();
    void ShowProjectPage();
    void CommitProjectPage();
    // Every editing command ends here: the project is marked changed and the views refreshed.
    void ProjectChanged();
    // Refills the transfer log from the manager's error lines.
    void RefreshActions();

    void RebuildTree();
    // Shows the module's node (it gets one as it joins the project), selected if asked.
    void AddModuleNode(TModule* module, bool select);
    // Selects every node of the module or channel.
    void SelectNodeOf(const TModule* module);
    void SelectNodeOf(const TChannel* channel);

    void ShowHelp(int topic);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWidgets();
    QWidget* BuildProjectPanel();
    void BuildWorkspace();
    void RegisterCommands();
    void RegisterFileCommands();
    void RegisterHelpCommands();
    void BuildMenusAndBars();
    void AttachProject();
    void ProjectOpened();
    void ProjectClosed();
    void SetProjectPagesVisible(bool visible);
    void UpdateCaption();
    // The selected nodes of the tree model, in selection order, one index per row.
    QModelIndexList SelectedNodes() const;
    void SelectionChanged();
    void SelectSourceIndex(const QModelIndex& index);
    void OpenRecent(const QString& path);
    void OpenCommand();
    void SaveAsCommand();
    void ShowAboutBox();
    bool IsOpen() const;

    TApplicationSettings& settings_;
    std::unique_ptr<TProject> project_;
    TKalmorLink link_;
    TCommandTable* commands_ = nullptr;
    std::unique_ptr<TMenuHistory> history_;
    TNavTreeModel* treeModel_ = nullptr;
    QSortFilterProxyModel* treeProxy_ = nullptr;
    QTreeView* tree_ = nullptr;
    QToolBar* mainBar_ = nullptr;
    QToolBar* projectBar_ = nullptr;
    QTreeWidget* errorLog_ = nullptr;
    QTabWidget* workspace_ = nullptr;
    TWelcomePage* welcome_ = nullptr;
    TProjectPage* projectPage_ = nullptr;
    QWidget* actionsPage_ = nullptr;
    QStandardItemModel* actionsModel_ = nullptr;
    QTreeView* actionsView_ = nullptr;
    THelpWindow* help_ = nullptr;
    TAboutBox* aboutBox_ = nullptr;
    std::unique_ptr<TAboutBox> ownAboutBox_;
    TModule* selectedModule_ = nullptr;
    TChannel* selectedChannel_ = nullptr;
};

}  // namespace kalmor
