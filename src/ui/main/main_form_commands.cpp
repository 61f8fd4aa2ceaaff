// The main window's commands and where they appear. Later windows register theirs here too; the
// layouts already name them, so they show up in their places once registered.
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>

#include "project/project.h"
#include "ui/main/commands.h"
#include "ui/main/help_window.h"
#include "ui/main/main_form.h"
#include "ui/main/project_page.h"

namespace kalmor {

namespace {

// Each layout names a menu and lists its entries by registered name, and "-" marks a separator. An
// entry that names another layout or a registered menu, such as mnuImport or mnuReopen, becomes a
// submenu. The two layouts with empty captions are the tree's popup menus.
const std::vector<TMenuLayout> kMenus = {
    {"mnuFile",
     "&File",
     {"actNewProject", "actOpenProject", "mnuReopen", "actPrint", "mnuImport", "mnuExport", "-",
      "actSaveProject", "actSaveProjectAs", "actCloseProject", "-", "actExit"}},
    {"mnuImport", "&Import", {"actImportMemory", "actImportNames"}},
    {"mnuExport", "&Export", {"actExportMemory"}},
    {"mnuEdit",
     "&Edit",
     {"actRename", "actConfigureModule", "actChangeAddress", "actGoToAddress", "actSearchModule"}},
    {"mnuView", "&View", {"actHeatingMgmt"}},
    {"mnuProject", "&Project", {"actScan", "actSynchronize", "actAddModule", "-", "actOptions"}},
    {"mnuHelp", "&Help", {"actHelp", "actShortcutKeys", "-", "actShowAboutDlg"}},
    {"pmModule",
     "",
     {"actChangeAddress", "actConfigureModule", "actSynchronize", "actFactoryDefaults",
      "actQuickRead", "actQuickWrite", "-", "actRename", "actRemoveModule"}},
    {"pmChannel", "", {"actOperateChannel", "actAddAction", "-", "actRename"}},
};

// The only layouts placed on the menu bar, in this order. Import and Export are reached only
// through File.
const char* const kMainMenu[] = {"mnuFile", "mnuEdit", "mnuView", "mnuProject", "mnuHelp"};

// Mixes actions with widgets registered under a name: the two connection labels from
// BuildBusWidgets and the auto-write check box from RegisterTransferCommands.
const QStringList kMainBar = {"actNewProject",
                              "actOpenProject",
                              "actSaveProject",
                              "actCloseProject",
                              "-",
                              "lblConnectedTo",
                              "lblConnected",
                              "actConnect",
                              "actDisconnect",
                              "-",
                              "actSynchronize",
                              "chkAutoWrite",
                              "actScan",
                              "-",
                              "actHelp"};

// Includes the two drop-down tool buttons that RegisterButtonCommands creates, btnMacro and
// btnResponseTime.
const QStringList kProjectBar = {"actAddModule",       "actRemoveModule", "actRename",
                                 "actExpandAll",       "actCollapseAll",  "actSearchModule",
                                 "actConfigureModule", "btnMacro",        "actChangeAddress",
                                 "actOperateChannel",  "btnResponseTime", "actFactoryDefaults"};

// The buttons under the actions overview.
const QStringList kActionsBar = {"actAddAction", "actEditAction", "actDeleteAction",
                                 "actClearActions"};

// Pictures of the commands on the tool bars, from the platform's own set.
const struct {
    // Registered name of the action that gets the picture.
    const char* command;
    // The standard pixmap that the window's style turns into the icon.
    QStyle::StandardPixmap picture;
} kCommandIcons[] = {
    {"actOpenProject", QStyle::SP_DialogOpenButton},
    {"actSaveProject", QStyle::SP_DialogSaveButton},
    {"actCloseProject", QStyle::SP_DialogCloseButton},
    {"actConnect", QStyle::SP_DriveNetIcon},
    {"actDisconnect", QStyle::SP_BrowserStop},
    {"actSynchronize", QStyle::SP_BrowserReload},
    {"actScan", QStyle::SP_FileDialogContentsView},
    {"actHelp", QStyle::SP_DialogHelpButton},
};

}  // namespace

// Runs every command group's registration in one call. Each group sets up the conditions and
// handlers of its own commands.
void TMainForm::RegisterCommands() {
    RegisterFileCommands();
    RegisterBusCommands();
    RegisterTransferCommands();
    RegisterTreeCommands();
    RegisterActionCommands();
    RegisterButtonCommands();
    RegisterHelpCommands();
}

void TMainForm::RegisterFileCommands() {
    // Commands that need an open project share this condition. Open and Exit have none, so they
    // stay usable without a project.
    const auto open = [this] { return IsOpen(); };
    commands_->Register(
        {"actOpenProject", "&Open..", QKeySequence(Qt::CTRL | Qt::Key_O), {}, {}, [this] {
             OpenCommand();
         }});
    commands_->Register(
        {"actSaveProject", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S), open, {}, [this] {
             SaveProject();
         }});
    commands_->Register(
        {"actSaveProjectAs", "Save &As..", {}, open, {}, [this] { SaveAsCommand(); }});
    commands_->Register(
        {"actCloseProject", "&Close", QKeySequence(Qt::CTRL | Qt::Key_F4), open, {}, [this] {
             CloseProject();
         }});
    commands_->Register(
        {"actExit", "E&xit", QKeySequence(Qt::ALT | Qt::Key_F4), {}, {}, [this] { close(); }});
    // Shows the project page and also brings its tab to the front.
    commands_->Register({"actOptions", "&Options..", QKeySequence(Qt::Key_F8), open, {}, [this] {
                             ShowProjectPage();
                             workspace_->setCurrentWidget(projectPage_);
                         }});
}

// Both help commands open the help window, each at its own topic.
void TMainForm::RegisterHelpCommands() {
    commands_->Register({"actHelp", "&Index", QKeySequence(Qt::Key_F1), {}, {}, [this] {
                             ShowHelp(THelpWindow::kIndexTopic);
                         }});
    commands_->Register({"actShortcutKeys", "&Shortcut Keys..", {}, {}, {}, [this] {
                             ShowHelp(THelpWindow::kShortcutKeysTopic);
                         }});
    commands_->Register(
        {"actShowAboutDlg", "&About KalmorDesk", {}, {}, {}, [this] { ShowAboutBox(); }});
}

// The Reopen menu is registered first, so that the File layout can embed it by name. Edit and
// Project are shown only while a project is open. The popup menus are built but not added to the
// menu bar, and ShowTreeMenu later fetches them by name. The tool bars are filled last, after the
// icons are set.
void TMainForm::BuildMenusAndBars() {
    auto* reopen = new QMenu(QStringLiteral("&Reopen"), this);
    reopen->setObjectName(QStringLiteral("mnuReopen"));
    commands_->RegisterMenu(QStringLiteral("mnuReopen"), reopen);
    for (const char* name : kMainMenu)
        menuBar()->addMenu(commands_->BuildMenu(kMenus, QString::fromLatin1(name), this));
    const auto open = [this] { return IsOpen(); };
    commands_->SetMenuVisibleWhen(QStringLiteral("mnuEdit"), open);
    commands_->SetMenuVisibleWhen(QStringLiteral("mnuProject"), open);
    // Built only so that they can be fetched by name; they are not added to the menu bar.
    commands_->BuildMenu(kMenus, QStringLiteral("pmModule"), this);
    commands_->BuildMenu(kMenus, QStringLiteral("pmChannel"), this);
    // Names that are not registered give null and are skipped, so an action with no registration
    // gets no icon.
    for (const auto& icon : kCommandIcons)
        if (QAction* action = commands_->Action(QString::fromLatin1(icon.command)))
            action->setIcon(style()->standardIcon(icon.picture));
    commands_->FillToolBar(mainBar_, kMainBar);
    commands_->FillButtonRow(projectBar_, kProjectBar);
    commands_->FillToolBar(actionsBar_, kActionsBar);
}

}  // namespace kalmor
