// The frame's own commands (files, help) and the menus and bars built from the layouts once
// every feature has registered its commands.
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>

#include "project/project.h"
#include "ui/actions/actions_page.h"
#include "ui/frame/commands.h"
#include "ui/frame/help_window.h"
#include "ui/frame/layouts.h"
#include "ui/frame/main_form.h"
#include "ui/frame/project_page.h"
#include "ui/navigation/navigation_panel.h"

namespace kalmor {

void TMainForm::RegisterFileCommands() {
    const auto open = [this] { return IsOpen(); };
    // Save, Save As, Close and Options pass the IsOpen test in the fourth field, while Open, Exit
    // and the help commands leave it empty.
    commands_->Register(
        {"actOpenProject", "&Open..", QKeySequence(Qt::CTRL | Qt::Key_O), {}, {}, [this] {
             OpenCommand();
         }});
    commands_->Register(
        {"actSaveProject", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S), open, {}, [this] {
             SaveProject();
         }});
    commands_->Register(
        {"actSaveProjectAs", "Save &As..", {}, open, {}, [this] { SaveProjectAs(); }});
    commands_->Register(
        {"actCloseProject", "&Close", QKeySequence(Qt::CTRL | Qt::Key_F4), open, {}, [this] {
             CloseProject();
         }});
    commands_->Register(
        {"actExit", "E&xit", QKeySequence(Qt::ALT | Qt::Key_F4), {}, {}, [this] { close(); }});
    // The project page is filled from the project before its tab is brought forward.
    commands_->Register({"actOptions", "&Options..", QKeySequence(Qt::Key_F8), open, {}, [this] {
                             ShowProjectPage();
                             workspace_->setCurrentWidget(projectPage_);
                         }});
}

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

void TMainForm::BuildMenusAndBars() {
    // mnuReopen has to be registered before the File menu is built, because mnuFile's layout names
    // it. The constructor later hands it to TMenuHistory through Menu("mnuReopen").
    auto* reopen = new QMenu(QStringLiteral("&Reopen"), this);
    reopen->setObjectName(QStringLiteral("mnuReopen"));
    commands_->RegisterMenu(QStringLiteral("mnuReopen"), reopen);
    for (const QString& name : MainMenus())
        menuBar()->addMenu(commands_->BuildMenu(MenuLayouts(), name, this));
    const auto open = [this] { return IsOpen(); };
    // The Edit and Project menus are tied to IsOpen, while File, View and Help have no such
    // condition.
    commands_->SetMenuVisibleWhen(QStringLiteral("mnuEdit"), open);
    commands_->SetMenuVisibleWhen(QStringLiteral("mnuProject"), open);
    // The two pop-up layouts are built but not added to the menu bar, and their results are not
    // kept here.
    commands_->BuildMenu(MenuLayouts(), QStringLiteral("pmModule"), this);
    commands_->BuildMenu(MenuLayouts(), QStringLiteral("pmChannel"), this);
    // Pictures are set on the actions before the bars are filled from them. Commands in
    // CommandIcons that have no action are skipped.
    for (const TCommandIcon& icon : CommandIcons())
        if (QAction* action = commands_->Action(QString::fromLatin1(icon.command)))
            action->setIcon(style()->standardIcon(icon.picture));
    commands_->FillToolBar(mainBar_, MainBarLayout());
    commands_->FillButtonRow(&navigation_->Bar(), ProjectBarLayout());
    commands_->FillToolBar(&actionsPage_->Bar(), ActionsBarLayout());
}

}  // namespace kalmor
