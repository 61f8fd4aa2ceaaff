/*
 * Builds the main window and carries out the workbench interface that features use to reach the
 * project, the tree, the actions page and the command table. The constructor wires the settings,
 * widgets, project callbacks and the frame's own commands before it runs the feature
 * registrations. Only then does it build the menus and bars from the layouts, so every registered
 * command can be placed. Bus events, tree selection and edits all lead into
 * commands_->RequestUpdate, RefreshActions and Notify; Notify runs the handlers that Follow stored
 * for an event. Reports and action refreshes are posted with Qt::QueuedConnection and later run
 * through RunCommand. TearDown frees everything that points into the project before the project
 * itself goes.
 */
#include "ui/frame/main_form.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>

#include "model/channel.h"
#include "model/module.h"
#include "project/application_settings.h"
#include "project/project.h"
#include "project/project_lock.h"
#include "ui/actions/actions_overview.h"
#include "ui/actions/actions_page.h"
#include "ui/frame/about_box.h"
#include "ui/frame/application.h"
#include "ui/frame/commands.h"
#include "ui/frame/features.h"
#include "ui/frame/help_button.h"
#include "ui/frame/help_window.h"
#include "ui/frame/menu_history.h"
#include "ui/frame/message_service.h"
#include "ui/frame/project_page.h"
#include "ui/frame/welcome_page.h"
#include "ui/navigation/nav_tree_model.h"
#include "ui/navigation/navigation_panel.h"
#include "ui/shared/plain_text.h"

namespace kalmor {

const char* const TMainForm::kCaption = "KalmorDesk 8";

TMainForm::TMainForm(TApplicationSettings& settings, QWidget* parent,
                     const std::vector<TFeatureRegistration>& features)
    : QMainWindow(parent), settings_(settings), project_(std::make_unique<TProject>()) {
    setObjectName(QStringLiteral("MainForm"));
    commands_ = new TCommandTable(this);
    // Settings that cannot be read or written are said once, after the start-up.
    settings_.OnWriteFailed = [this](const QString& message) { ReportLater(message); };
    if (const QString ignored = settings_.IgnoredSettingsText(); !ignored.isEmpty())
        ReportLater(ignored, {}, TMessageStyle::msWarning);
    BuildWidgets();
    SetProgramHelp([](void* form, int topic) { static_cast<TMainForm*>(form)->ShowHelp(topic); },
                   this);
    AttachProject();
    RegisterFileCommands();
    RegisterHelpCommands();
    // An empty list means the program's own registrations from Features(). Each registration runs
    // against this window and may register commands, follow events or add features. It therefore
    // comes after the widgets and the project exist, and before BuildMenusAndBars places the
    // commands.
    for (const TFeatureRegistration registration : features.empty() ? Features() : features)
        registration(*this);
    BuildMenusAndBars();
    // The history needs the Reopen menu that BuildMenusAndBars registers, so it can be made only
    // after that call.
    history_ =
        std::make_unique<TMenuHistory>(commands_->Menu(QStringLiteral("mnuReopen")), &settings_);
    history_->OnClick = [this](const QString& path) { OpenProjectFile(path); };
    history_->OnChange = [this](THistory*) { welcome_->SetRecent(history_->Items()); };
    welcome_->SetRecent(history_->Items());
    // The window starts with only the welcome tab, because no project is open yet.
    SetProjectPagesVisible(false);
    UpdateCaption();
    resize(1024, 720);
    // This centres the 1024x720 window in the primary screen's available area. When there is no
    // primary screen, the window keeps its size but is not moved.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        screen->availableGeometry()));
    // The command update runs once right away instead of waiting, which is what RequestUpdate
    // calls do.
    commands_->UpdateNow();
}

TMainForm::~TMainForm() {
    TearDown();
}

// Everything that refers to the project goes first: the windows that show it, the features,
// the views and their models. Only then does the project itself.
void TMainForm::TearDown() {
    // Callbacks that capture this are cleared first, so that nothing calls back into a window that
    // is being destroyed.
    settings_.OnWriteFailed = nullptr;
    SetProgramHelp(nullptr, nullptr);
    CloseProjectWindows();
    followers_.clear();
    commands_->OnUpdate = nullptr;
    features_.clear();
    // Deleting the splitter destroys the navigation panel and the workspace with all its pages, so
    // the two raw pointers are set to null next. A queued RefreshActions then sees navigation_ is
    // null and returns.
    delete takeCentralWidget();
    navigation_ = nullptr;
    actionsPage_ = nullptr;
    // Detaching stops project events from reaching link_'s handlers. The project itself is freed
    // afterwards, when the project_ member is destroyed.
    linked_.Detach();
}

THistory& TMainForm::History() const {
    return *history_;
}

TNavTreeModel& TMainForm::TreeModel() const {
    return navigation_->Model();
}

QSortFilterProxyModel& TMainForm::TreeProxy() const {
    return navigation_->Proxy();
}

QTreeView& TMainForm::Tree() const {
    return navigation_->Tree();
}

TActionsOverviewModel& TMainForm::ActionsModel() const {
    return actionsPage_->Model();
}

bool TMainForm::IsOpen() const {
    return project_->IsOpen();
}

bool TMainForm::Connected() const {
    return project_->Connected();
}

void TMainForm::BuildWidgets() {
    mainBar_ = addToolBar(QStringLiteral("Main"));
    mainBar_->setObjectName(QStringLiteral("tbMain"));
    mainBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    mainBar_->setMovable(false);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    navigation_ = new TNavigationPanel(*project_, splitter);
    connect(navigation_, &TNavigationPanel::SelectionChanged, this, [this] { SelectionChanged(); });
    splitter->addWidget(navigation_);
    BuildWorkspace();
    splitter->addWidget(workspace_);
    splitter->setStretchFactor(1, 1);
    // The starting split of 470 and 554 pixels adds up to the 1024 width set later. A stretch
    // factor of 1 on index 1 gives any extra width to the workspace.
    splitter->setSizes({470, 554});
    setCentralWidget(splitter);

    help_ = new THelpWindow(this);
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
    // Edits on this page only mark the project as modified. CommitProjectPage writes them into the
    // project before a save.
    projectPage_->OnEdited = [this] { project_->SetModified(true); };
    actionsPage_ = new TActionsPage(*project_, settings_, workspace_);
    // A model reset or a new row selection in the actions view can change what the action commands
    // apply to, so both request a command update.
    connect(&actionsPage_->Model(), &QAbstractItemModel::modelReset, this,
            [this] { commands_->RequestUpdate(); });
    connect(actionsPage_->View().selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { commands_->RequestUpdate(); });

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
    link_.OnModuleChanged = [update](TKalmor*, TModule*) { update(); };
    link_.OnActionsChanged = [update](TKalmor*, TChannel*) { update(); };
    // The transfer log shows a line as soon as it is there, while a transfer still runs.
    link_.OnErrorAdded = [this](TKalmor*) { RequestRefreshActions(); };
    // The overview forgets the module's actions itself; it is filled again afterwards.
    link_.OnModuleRemoving = [this, update](TKalmor*, TModule*) {
        update();
        RequestRefreshActions();
    };
    // The link is attached only after every handler above is set, so the first event finds them
    // all in place.
    linked_.Attach(project_.get(), &link_);
}

void TMainForm::SetProjectPagesVisible(bool visible) {
    // The welcome tab is never hidden; only the project and actions tabs follow visible. The
    // current tab becomes the project page when they are shown and the welcome page when they are
    // hidden.
    for (QWidget* page : {static_cast<QWidget*>(projectPage_), static_cast<QWidget*>(actionsPage_)})
        workspace_->setTabVisible(workspace_->indexOf(page), visible);
    workspace_->setCurrentWidget(visible ? static_cast<QWidget*>(projectPage_) : welcome_);
}

void TMainForm::UpdateCaption() {
    QString caption = QString::fromLatin1(kCaption);
    // For example, a project file /data/north.kdp gives kCaption followed by " - north.kdp[*]",
    // with the name passed through ShownText. Qt shows the [*] placeholder as an asterisk only
    // while windowModified is true.
    if (IsOpen())
        caption +=
            QStringLiteral(" - %1[*]").arg(ShownText(QFileInfo(project_->FileName()).fileName()));
    setWindowTitle(caption);
    setWindowModified(IsOpen() && project_->Modified());
}

void TMainForm::RebuildTree() {
    navigation_->Rebuild();
}

void TMainForm::AddModuleNode(TModule* module, bool select) {
    navigation_->AddModuleNode(module, select);
}

void TMainForm::SelectNodeOf(const TModule* module) {
    navigation_->SelectNodeOf(module);
}

void TMainForm::SelectNodeOf(const TChannel* channel) {
    navigation_->SelectNodeOf(channel);
}

// Every selected row is counted in nodes, but only channel and module rows are collected. A
// channel row is added only to channels, and ModuleOf is not asked for it. For example, the
// project row plus two channel rows gives nodes 3, channels 2 and modules 0.
TSelection TMainForm::Selection() const {
    TSelection selection;
    const TNavTreeModel& model = navigation_->Model();
    for (const QModelIndex& node : navigation_->SelectedNodes()) {
        ++selection.nodes;
        if (TChannel* channel = model.ChannelOf(node))
            selection.channels.push_back(channel);
        else if (TModule* module = model.ModuleOf(node))
            selection.modules.push_back(module);
    }
    return selection;
}

TChannelAction* TMainForm::SelectedAction() const {
    return actionsPage_->SelectedAction();
}

void TMainForm::SelectionChanged() {
    // Both values are cleared first, so a selection with no module or channel row as its first
    // node leaves both null.
    selectedModule_ = nullptr;
    selectedChannel_ = nullptr;
    commands_->RequestUpdate();
    const QModelIndexList nodes = navigation_->SelectedNodes();
    if (!nodes.isEmpty()) {
        const QModelIndex first = nodes.constFirst();
        const TNavTreeModel& model = navigation_->Model();
        // Only the first selected node decides which tab is shown and which module and channel
        // count as selected.
        switch (model.KindOf(first)) {
            case TRowKind::rkProject:
                workspace_->setCurrentWidget(projectPage_);
                break;
            case TRowKind::rkModule:
            case TRowKind::rkChannel:
                selectedModule_ = model.ModuleOf(first);
                selectedChannel_ = model.ChannelOf(first);
                // While the current tab is named tabDebug it stays current; from any other tab the
                // Actions page is shown.
                if (workspace_->currentWidget()->objectName() != QLatin1String("tabDebug"))
                    workspace_->setCurrentWidget(actionsPage_);
                break;
            default:
                break;
        }
    }
    RefreshActions();
    Notify(TWorkbenchEvent::weSelectionChanged);
}

void TMainForm::RefreshActions() {
    // The flag is cleared first, so a refresh that is already posted finds its work done and
    // skips.
    refreshQueued_ = false;
    if (navigation_ == nullptr) return;
    actionsPage_->Show(navigation_->SelectedChannels());
    navigation_->ShowErrors(project_->Errors());
}

void TMainForm::RequestRefreshActions() {
    // At most one refresh is posted at a time. For example, ten OnErrorAdded events in one burst
    // post a single call, which runs once control returns to the event loop.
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
    // Setting the project as modified updates the caption through OnModifiedChanged. The tree
    // viewport is then repainted without rebuilding the model, and followers hear of the change
    // last.
    project_->SetModified(true);
    RefreshActions();
    navigation_->Tree().viewport()->update();
    commands_->RequestUpdate();
    Notify(TWorkbenchEvent::weProjectChanged);
}

void TMainForm::Follow(TWorkbenchEvent event, std::function<void()> handler) {
    // Handlers for one event run in the order they were added, because a multimap keeps insertion
    // order for equal keys. Handlers are never removed until TearDown clears them all.
    followers_.emplace(event, std::move(handler));
}

void TMainForm::Notify(TWorkbenchEvent event) {
    const auto [first, last] = followers_.equal_range(event);
    for (auto it = first; it != last; ++it) it->second();
}

void TMainForm::AddFeature(std::unique_ptr<TFeature> feature) {
    features_.push_back(std::move(feature));
}

std::vector<TFeature*> TMainForm::FeatureList() const {
    // These are borrowed pointers; features_ owns the objects, and they stay valid until TearDown
    // clears it.
    std::vector<TFeature*> list;
    for (const auto& feature : features_) list.push_back(feature.get());
    return list;
}

void TMainForm::ReportLater(const QString& text, const QString& detail, TMessageStyle style) {
    reports_.push_back({text, detail, style});
    // Only the report that lands in an empty queue posts ShowReports. For example, three reports
    // made before the event loop runs produce one posted call, which shows all three in order.
    if (reports_.size() > 1) return;  // already posted
    QMetaObject::invokeMethod(
        this, [this] { ShowReports(); }, Qt::QueuedConnection);
}

void TMainForm::ShowReports() {
    // A box may run an event loop that posts more reports: they are taken in turn.
    while (!reports_.empty()) {
        // The report is copied and erased before it is shown, because the box may push new reports
        // and move the vector's storage.
        const TReport report = reports_.front();
        reports_.erase(reports_.begin());
        RunCommand([&] {
            Messages().Message(report.style, MessageTitle(), report.text, QMessageBox::Ok,
                               report.detail);
        });
    }
}

void TMainForm::TrackProjectWindow(QWidget* window) {
    // A QPointer becomes null if the window is deleted elsewhere. Deleting its null data() later
    // does nothing.
    projectWindows_.emplace_back(window);
}

void TMainForm::CloseProjectWindows() {
    // Taken first: closing one may track or close another.
    std::vector<QPointer<QWidget>> windows;
    windows.swap(projectWindows_);
    for (const QPointer<QWidget>& window : windows) delete window.data();
}

void TMainForm::ShowHelp(int topic) {
    help_->ShowTopic(topic);
}

void TMainForm::ShowAboutBox() {
    // A box given through SetAboutBox is used as it is. Otherwise one is made on first use and
    // kept in ownAboutBox_ for later calls.
    if (aboutBox_ == nullptr) {
        ownAboutBox_ = std::make_unique<TAboutBox>(this);
        aboutBox_ = ownAboutBox_.get();
    }
    Messages().ExecDialog(*aboutBox_);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    bool closing = false;
    RunCommand([this, &closing] { closing = CloseProject(); });
    // The close goes ahead only when CloseProject returns true: nothing was open, the user
    // answered No, or the save worked. Cancelling or a failed save ignores the event, and column
    // widths are saved only on a close that is accepted.
    if (closing) {
        RunCommand([this] { actionsPage_->SaveColumnWidths(); });
        event->accept();
    } else {
        event->ignore();
    }
}

}  // namespace kalmor
