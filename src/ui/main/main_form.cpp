/*
 * Builds the main window and keeps the one project, the navigation tree, the workspace pages and
 * the commands in step. The constructor's order matters: widgets first, then the project and bus
 * hooks, the commands, the menus, and last the recent list, whose menu comes from the command
 * table. A change of tree selection records the first node's module and channel, picks a page, and
 * refills the actions overview and transfer log. Project events ask for a command update. Edits
 * funnel through ProjectChanged. The destructor detaches the links and drops the tree models
 * before the project goes.
 */
#include "ui/main/main_form.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "bus/serial_bus.h"
#include "bus/tcp_bus.h"
#include "model/channel.h"
#include "model/module.h"
#include "project/project.h"
#include "project/project_lock.h"
#include "ui/config/module_operations.h"
#include "ui/main/about_box.h"
#include "ui/main/actions_overview.h"
#include "ui/main/application.h"
#include "ui/main/commands.h"
#include "ui/main/flow_layout.h"
#include "ui/main/help_window.h"
#include "ui/main/menu_history.h"
#include "ui/main/message_service.h"
#include "ui/main/nav_tree_model.h"
#include "ui/main/project_page.h"
#include "ui/main/welcome_page.h"
#include "ui/tools/bus_error_form.h"

namespace kalmor {

// The fixed part of the window title; UpdateCaption appends the open project's file name to it.
const char* const TMainForm::kCaption = "KalmorDesk 8";

namespace {

// The tree's column widths.
// The address column has room for its warning picture beside "CH10".
constexpr int kTreeColumnWidths[TNavTreeModel::kColumns] = {202, 64, 70, 44, 44};

}  // namespace

// project_ is made in the initializer list, so it already exists when BuildProjectPanel hands its
// pointer to the tree model.
TMainForm::TMainForm(TApplicationSettings& settings, QWidget* parent)
    : QMainWindow(parent), settings_(settings), project_(std::make_unique<TProject>()) {
    setObjectName(QStringLiteral("MainForm"));
    // The command table is parented to the window, so Qt frees it. It must exist before the
    // project hooks and widgets that ask it for updates.
    commands_ = new TCommandTable(this);
    BuildWidgets();
    BuildBusWidgets();
    AttachProject();
    AttachBus();
    RegisterCommands();
    BuildMenusAndBars();
    // The history comes after BuildMenusAndBars, because its "mnuReopen" menu is looked up in the
    // command table, which must already hold it.
    history_ =
        std::make_unique<TMenuHistory>(commands_->Menu(QStringLiteral("mnuReopen")), &settings_);
    history_->OnClick = [this](const QString& path) { OpenProjectFile(path); };
    history_->OnChange = [this](THistory*) { welcome_->SetRecent(history_->Items()); };
    // The welcome page is filled once here; OnChange keeps it current after that.
    welcome_->SetRecent(history_->Items());
    // The window starts with no project: only the Welcome tab shows.
    SetProjectPagesVisible(false);
    UpdateCaption();
    commands_->OnUpdate = [this] { UpdateStatusBar(); };
    BusStateChanged();
    resize(1024, 720);
    // The window is centred on the primary screen's free area; with no screen it keeps the default
    // position at its 1024×720 size.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        screen->availableGeometry()));
    commands_->UpdateNow();
}

TMainForm::~TMainForm() {
    // busLink_ is taken off both the serial and the TCP bus, so neither calls into a window that
    // is being destroyed.
    project_->SerialBus()->RemoveLink(&busLink_);
    project_->TcpBus()->RemoveLink(&busLink_);
    // The views go before the project they show.
    tree_->setModel(nullptr);
    // The proxy and model were made without a Qt parent, so they are deleted by hand. The view is
    // detached first so it never reaches a freed model.
    delete treeProxy_;
    delete treeModel_;
    // The project link goes last, after the models that read the project; project_ itself is freed
    // with the members.
    project_->RemoveLink(&link_);
}

THistory& TMainForm::History() const {
    return *history_;
}

bool TMainForm::IsOpen() const {
    return project_->IsOpen();
}

void TMainForm::BuildWidgets() {
    mainBar_ = addToolBar(QStringLiteral("Main"));
    mainBar_->setObjectName(QStringLiteral("tbMain"));
    mainBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    mainBar_->setMovable(false);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(BuildProjectPanel());
    // BuildWorkspace sets workspace_, which the next line adds as the splitter's right side. That
    // side takes every extra width.
    BuildWorkspace();
    splitter->addWidget(workspace_);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({470, 554});
    setCentralWidget(splitter);

    help_ = new THelpWindow(this);
}

QWidget* TMainForm::BuildProjectPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlProject"));
    auto* caption = new QLabel(QStringLiteral("Project Navigation"), panel);
    caption->setObjectName(QStringLiteral("lblProjectNavigation"));

    // The model gets a raw pointer to the project, which it must not outlive; the destructor
    // deletes the model first.
    treeModel_ = new TNavTreeModel(project_.get());
    treeProxy_ = new TNavTreeSort;
    treeProxy_->setSourceModel(treeModel_);
    tree_ = new QTreeView(panel);
    tree_->setObjectName(QStringLiteral("VT"));
    tree_->setModel(treeProxy_);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setUniformRowHeights(true);
    tree_->setSortingEnabled(true);
    // Sorting starts by the address column, ascending.
    tree_->sortByColumn(TNavTreeModel::kAddrColumn, Qt::AscendingOrder);
    for (int column = 0; column < TNavTreeModel::kColumns; ++column)
        if (kTreeColumnWidths[column] > 0) tree_->setColumnWidth(column, kTreeColumnWidths[column]);
    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { SelectionChanged(); });
    // A reset drops the selection without a word; what was selected may be freed next.
    connect(treeProxy_, &QAbstractItemModel::modelReset, this, [this] { SelectionChanged(); });
    WireTree();

    // The tree's commands wrap onto a second line in a narrow panel.
    projectBar_ = new QWidget(panel);
    projectBar_->setObjectName(QStringLiteral("tbProject"));
    new TFlowLayout(projectBar_);

    errorLog_ = new QTreeWidget(panel);
    errorLog_->setObjectName(QStringLiteral("lstErrorLog"));
    errorLog_->setHeaderLabels({QStringLiteral("Transfer log")});
    errorLog_->setRootIsDecorated(false);

    auto* split = new QSplitter(Qt::Vertical, panel);
    auto* upper = new QWidget(split);
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->addWidget(caption);
    upperLayout->addWidget(tree_, 1);
    upperLayout->addWidget(projectBar_);
    split->addWidget(upper);
    split->addWidget(errorLog_);
    // The tree part takes three shares of extra height for every one share the transfer log takes.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);
    return panel;
}

void TMainForm::BuildWorkspace() {
    workspace_ = new QTabWidget(this);
    workspace_->setObjectName(QStringLiteral("tcWorkspace"));
    welcome_ = new TWelcomePage(workspace_);
    welcome_->setObjectName(QStringLiteral("tabWelcome"));
    welcome_->OnOpenRecent = [this](const QString& path) { OpenRecent(path); };
    welcome_->OnHelp = [this](int topic) { ShowHelp(topic); };
    projectPage_ = new TProjectPage(workspace_);
    projectPage_->setObjectName(QStringLiteral("tabProject"));
    // Edits on the project page only mark the project modified; they do not refresh the views as
    // ProjectChanged does.
    projectPage_->OnEdited = [this] { project_->SetModified(true); };

    actionsPage_ = new QWidget(workspace_);
    actionsPage_->setObjectName(QStringLiteral("tabActions"));
    // The model has two columns, Channel and Action, and is parented to the page, so it is freed
    // with the page.
    actionsModel_ = new QStandardItemModel(0, 2, actionsPage_);
    actionsModel_->setHorizontalHeaderLabels({QStringLiteral("Channel"), QStringLiteral("Action")});
    actionsView_ = new QTreeView(actionsPage_);
    actionsView_->setObjectName(QStringLiteral("VTA"));
    actionsView_->setModel(actionsModel_);
    actionsView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    actionsView_->installEventFilter(this);
    SetUpActionsView();
    actionsBar_ = new QToolBar(actionsPage_);
    actionsBar_->setObjectName(QStringLiteral("tbActions"));
    actionsBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* actionsLayout = new QVBoxLayout(actionsPage_);
    actionsLayout->addWidget(actionsView_);
    actionsLayout->addWidget(actionsBar_);

    workspace_->addTab(welcome_, QStringLiteral("Welcome"));
    workspace_->addTab(projectPage_, QStringLiteral("Project"));
    workspace_->addTab(actionsPage_, QStringLiteral("Actions"));
}

void TMainForm::AttachProject() {
    project_->OnOpen = [this](TProject*) { ProjectOpened(); };
    project_->OnClose = [this](TProject*) { ProjectClosed(); };
    project_->OnModifiedChanged = [this](TProject*) { UpdateCaption(); };
    // Whatever the manager reports may change what the commands can do.
    const auto update = [this] { commands_->RequestUpdate(); };
    link_.OnScan = [update](TKalmor*, int) { update(); };
    link_.OnScanComplete = [update](TKalmor*) { update(); };
    link_.OnModuleDetected = [update](TKalmor*, TModule*, bool) { update(); };
    link_.OnBusStatus = [update](TKalmor*, bool, bool) { update(); };
    link_.OnChannelStatus = [update](TKalmor*, TChannel*) { update(); };
    link_.OnModuleAdded = [update](TKalmor*, TModule*) { update(); };
    // The overview may list the module's actions, or actions shared with it: they go first.
    link_.OnModuleRemoving = [this, update](TKalmor*, TModule*) {
        update();
        // Clearing drops the rows that still point at the module's actions. The refresh is queued
        // so that it rebuilds the rows only after the removal has finished.
        ClearActionsOverview();
        RequestRefreshActions();
    };
    link_.OnModuleChanged = [update](TKalmor*, TModule*) { update(); };
    link_.OnActionsChanged = [update](TKalmor*, TChannel*) { update(); };
    // The link is added only once every handler above is set.
    project_->AddLink(&link_);
}

void TMainForm::SetProjectPagesVisible(bool visible) {
    // Only the Project and Actions tabs are hidden or shown; Welcome is always visible.
    for (QWidget* page : {static_cast<QWidget*>(projectPage_), actionsPage_})
        workspace_->setTabVisible(workspace_->indexOf(page), visible);
    workspace_->setCurrentWidget(visible ? static_cast<QWidget*>(projectPage_) : welcome_);
}

void TMainForm::UpdateCaption() {
    QString caption = QString::fromLatin1(kCaption);
    // The "[*]" marker is where Qt shows the modified sign. For example, an open home.kpr with
    // changes is titled "KalmorDesk 8 - home.kpr*".
    if (IsOpen())
        caption += QStringLiteral(" - %1[*]").arg(QFileInfo(project_->FileName()).fileName());
    setWindowTitle(caption);
    setWindowModified(IsOpen() && project_->Modified());
}

void TMainForm::RebuildTree() {
    treeModel_->Rebuild();
    const QModelIndex root = treeProxy_->mapFromSource(treeModel_->ProjectIndex());
    tree_->expand(root);
    // After a rebuild the project root is the only selected row. That fires SelectionChanged,
    // which brings the Project page to the front.
    tree_->selectionModel()->select(
        root, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tree_->setCurrentIndex(root);
    tree_->scrollTo(root);
}

void TMainForm::AddModuleNode(TModule* module, bool select) {
    const QModelIndex node = treeProxy_->mapFromSource(treeModel_->IndexOf(module));
    if (!node.isValid()) return;
    if (select) {
        tree_->selectionModel()->select(
            node, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // NoUpdate moves the current row without touching the selection that was just made.
        tree_->selectionModel()->setCurrentIndex(node, QItemSelectionModel::NoUpdate);
    }
    tree_->scrollTo(node);
}

void TMainForm::SelectSourceIndex(const QModelIndex& index) {
    const QModelIndex node = treeProxy_->mapFromSource(index);
    if (!node.isValid()) return;
    // Select adds to the selection; SelectNodeOf clears it first, so each call leaves just that
    // node selected.
    tree_->selectionModel()->select(node, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    tree_->scrollTo(node);
}

void TMainForm::SelectNodeOf(const TModule* module) {
    tree_->selectionModel()->clearSelection();
    SelectSourceIndex(treeModel_->IndexOf(module));
}

void TMainForm::SelectNodeOf(const TChannel* channel) {
    tree_->selectionModel()->clearSelection();
    SelectSourceIndex(treeModel_->IndexOf(channel));
}

QModelIndexList TMainForm::SelectedNodes() const {
    QModelIndexList nodes;
    for (const QModelIndex& cell : tree_->selectionModel()->selectedIndexes()) {
        // selectedIndexes yields one index per selected cell. Taking column 0 and skipping repeats
        // folds each row to one node, so two selected rows over five columns give ten cells but
        // two nodes.
        const QModelIndex node = treeProxy_->mapToSource(cell.siblingAtColumn(0));
        if (!nodes.contains(node)) nodes << node;
    }
    return nodes;
}

void TMainForm::SelectionChanged() {
    // Both pointers are reset first, so a selection that is empty or holds only other kinds of
    // rows never keeps a module or channel that may be freed.
    selectedModule_ = nullptr;
    selectedChannel_ = nullptr;
    commands_->RequestUpdate();
    const QModelIndexList nodes = SelectedNodes();
    if (nodes.isEmpty()) return;
    const QModelIndex first = nodes.constFirst();
    switch (treeModel_->KindOf(first)) {
        case TRowKind::rkProject:
            workspace_->setCurrentWidget(projectPage_);
            break;
        case TRowKind::rkModule:
        case TRowKind::rkChannel:
            selectedModule_ = treeModel_->ModuleOf(first);
            selectedChannel_ = treeModel_->ChannelOf(first);
            // A page named "tabDebug" stays in front; any other page gives way to the Actions
            // page.
            if (workspace_->currentWidget()->objectName() != QLatin1String("tabDebug"))
                workspace_->setCurrentWidget(actionsPage_);
            break;
        default:
            break;
    }
    RefreshActions();
}

void TMainForm::RefreshActions() {
    // Clearing the flag makes any already queued refresh do nothing.
    refreshQueued_ = false;
    ClearActionsOverview();
    std::vector<const TChannel*> channels;
    for (const QModelIndex& node : SelectedNodes()) {
        if (const TChannel* channel = treeModel_->ChannelOf(node)) {
            channels.push_back(channel);
        } else if (const TModule* module = treeModel_->ModuleOf(node)) {
            // A module node contributes every channel of the module; a channel node contributes
            // only itself.
            for (const auto& item : module->Channels()) channels.push_back(item.get());
        }
    }
    FillActionsOverview(*actionsModel_, channels);
    actionsView_->expandAll();

    // The transfer log is rebuilt in full on each refresh, with one warning row per error line of
    // the project.
    errorLog_->clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    QList<QTreeWidgetItem*> items;
    for (const QString& line : project_->Errors()) {
        auto* item = new QTreeWidgetItem(QStringList{line});
        item->setIcon(0, icon);
        items << item;
    }
    errorLog_->addTopLevelItems(items);
}

void TMainForm::RequestRefreshActions() {
    // The flag merges repeated requests. For example, three module removals within one event queue
    // only one call, and that call runs only if nothing refreshed directly in the meantime.
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A refresh that ran meanwhile did this one's work.
            if (refreshQueued_) RunCommand([this] { RefreshActions(); });
        },
        Qt::QueuedConnection);
}

void TMainForm::ProjectChanged() {
    project_->SetModified(true);
    // The modules are written only while connected and with auto-write on; otherwise the change
    // stays in the project.
    if (Connected() && AutoWrite()) WriteAllModules(this, *project_);
    RefreshActions();
    tree_->viewport()->update();
    commands_->RequestUpdate();
}

void TMainForm::ShowHelp(int topic) {
    help_->ShowTopic(topic);
}

void TMainForm::ShowAboutBox() {
    // With no box given through SetAboutBox, one is made on first use and kept in ownAboutBox_ for
    // every later call.
    if (aboutBox_ == nullptr) {
        ownAboutBox_ = std::make_unique<TAboutBox>(this);
        aboutBox_ = ownAboutBox_.get();
    }
    Messages().ExecDialog(*aboutBox_);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    bool closing = false;
    // CloseProject returns false when the user cancels or the save fails. The close is then
    // refused and the window stays open with its project, and column widths are saved only when it
    // really closes.
    RunCommand([this, &closing] { closing = CloseProject(); });
    if (closing) {
        RunCommand([this] { SaveColumnWidths(); });
        event->accept();
    } else {
        event->ignore();
    }
}

}  // namespace kalmor
