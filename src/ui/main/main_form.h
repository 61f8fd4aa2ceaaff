#pragma once

#include <array>
#include <functional>
#include <memory>

#include <QMainWindow>
#include <QModelIndexList>

#include "bus/bus_link.h"
#include "bus/interface_ports.h"
#include "model/kalmor.h"

class QCheckBox;
class QLabel;
class QItemSelection;
class QKeyEvent;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTabWidget;
class QToolBar;
class QTreeView;
class QTreeWidget;

namespace kalmor {

class TAboutBox;
class TApplicationSettings;
class TBusErrorForm;
class TChannel;
class TCommandTable;
class THelpWindow;
class THistory;
class TMenuHistory;
class TModule;
class TChannelAction;
class TPushButton;
class TNavTreeModel;
class TLoggingPage;
class TProject;
class TProjectLock;
class TProjectPage;
class TUsbMonitor;
class TWelcomePage;
enum class TTransferMode;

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
    QStandardItemModel& ActionsModel() const { return *actionsModel_; }
    QTreeView& Tree() const { return *tree_; }
    QTabWidget& Workspace() const { return *workspace_; }
    THelpWindow& HelpWindow() const { return *help_; }
    // The About box made at start-up; the window makes its own when none was given.
    void SetAboutBox(TAboutBox* box) { aboutBox_ = box; }

    // The bus error window made at start-up; the window makes its own when none was given.
    void SetBusErrorForm(TBusErrorForm* form) { busErrorForm_ = form; }
    TBusErrorForm& BusErrorForm();
    TLoggingPage& LoggingPage() const { return *logging_; }
    QLabel& ConnectedLabel() const { return *connectedLabel_; }

    // How to reach the bus: a serial port, or a relay server.
    struct TConnectionChoice {
        bool tcp = false;
        QString port;  // the serial port's name
        QString host;
        int tcpPort = 0;
    };
    // Points the monitor at the chosen transport and opens it; a failure is reported in a box.
    // A network connection may still be under way when this returns.
    void Connect(const TConnectionChoice& choice);
    // The connection came or went: the views and commands follow it.
    void BusStateChanged();
    bool Connecting() const { return connecting_; }

    // Seams for tests: where the connection dialog learns of bus interfaces.
    std::function<std::unique_ptr<TUsbMonitor>()> MakeUsbMonitor;
    TPortEnumerator Ports;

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
    // RefreshActions once the current event is done, however often asked meanwhile.
    void RequestRefreshActions();
    // Whether changes are written to the modules as they are made (while connected).
    bool AutoWrite() const;

    void RebuildTree();
    // Shows the module's node (it gets one as it joins the project), selected if asked.
    void AddModuleNode(TModule* module, bool select);
    // Selects every node of the module or channel.
    void SelectNodeOf(const TModule* module);
    void SelectNodeOf(const TChannel* channel);

    void ShowHelp(int topic);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Keys the tree takes for the window's commands.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWidgets();
    QWidget* BuildProjectPanel();
    void BuildWorkspace();
    void RegisterCommands();
    void RegisterFileCommands();
    void RegisterHelpCommands();
    void RegisterBusCommands();
    void RegisterTransferCommands();
    void RegisterTreeCommands();
    void WireTree();
    void WireDragAndDrop();
    void CopyActionsCommand(TChannel& dragged, TChannel& target);
    void KeepSelectionOnOneLevel(const QItemSelection& selected);
    void AskChannelStates(const QModelIndex& node);
    void ChannelDoubleClicked(const QModelIndex& node);
    void ShowTreeMenu(const QPoint& at);
    std::vector<TModule*> SelectedModules() const;
    void RemoveModulesCommand();
    void FactoryDefaultsCommand();
    void RegisterActionCommands();
    TChannelAction* SelectedAction() const;
    void DeleteActionCommand();
    void ClearActionsCommand();
    void RegisterButtonCommands();
    TPushButton* SelectedPushButton() const;
    TPushButton* ResponseTimeButton() const;
    void AllOnOffCommand(bool allOff);
    void SetResponseTimeCommand(int seconds);
    bool StepResponseTime(const QKeyEvent& key);
    void QuickTransfer(TTransferMode mode);
    void SynchronizeCommand();
    void WarnOfAutoWrite();
    void ClearActionsOverview();
    void SetUpActionsView();
    // Stores the overview's column widths that changed; an unwritable store is reported once.
    void SaveColumnWidths();
    void BuildBusWidgets();
    void AttachBus();
    void ConnectCommand();
    // Closes the active transport (the user's wish, or the project closing).
    void CloseBus();
    void BusError(const QString& message);
    void ConnectFailed(const QString& message);
    void BusDisconnected();
    void ReportLostConnection();
    void UpdateConnectedLabel();
    void UpdateStatusBar();
    bool Connected() const;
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
    // Held while a project from a file is open.
    std::unique_ptr<TProjectLock> lock_;
    TKalmorLink link_;
    TCommandTable* commands_ = nullptr;
    std::unique_ptr<TMenuHistory> history_;
    TNavTreeModel* treeModel_ = nullptr;
    QSortFilterProxyModel* treeProxy_ = nullptr;
    QTreeView* tree_ = nullptr;
    QToolBar* mainBar_ = nullptr;
    QWidget* projectBar_ = nullptr;
    QToolBar* actionsBar_ = nullptr;
    QTreeWidget* errorLog_ = nullptr;
    QTabWidget* workspace_ = nullptr;
    TWelcomePage* welcome_ = nullptr;
    TProjectPage* projectPage_ = nullptr;
    QWidget* actionsPage_ = nullptr;
    QStandardItemModel* actionsModel_ = nullptr;
    QTreeView* actionsView_ = nullptr;
    static constexpr std::array<int, 2> kOverviewColumnWidths = {220, 191};
    std::array<int, 2> savedColumnWidths_{};
    bool columnWidthsUnwritable_ = false;
    bool refreshQueued_ = false;
    THelpWindow* help_ = nullptr;
    TAboutBox* aboutBox_ = nullptr;
    std::unique_ptr<TAboutBox> ownAboutBox_;
    TBusLink busLink_;
    bool connecting_ = false;
    bool closingOnPurpose_ = false;
    QLabel* connectedLabel_ = nullptr;
    QCheckBox* autoWrite_ = nullptr;
    QLabel* busPanel_ = nullptr;
    QLabel* bufferPanel_ = nullptr;
    TLoggingPage* logging_ = nullptr;
    TBusErrorForm* busErrorForm_ = nullptr;
    std::unique_ptr<TBusErrorForm> ownBusErrorForm_;
    TModule* selectedModule_ = nullptr;
    TChannel* selectedChannel_ = nullptr;
};

}  // namespace kalmor
