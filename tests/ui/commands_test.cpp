/*
 * Tests the command table and the main window's use of it. Menus built from layouts show only
 * registered commands and hide sub-menus left empty, enabled states are worked out again once per
 * idle pass after a burst of changes, and ProjectChanged marks the project and refreshes the error
 * log. Exceptions thrown by a command or a timer become error message boxes while later commands
 * still run, and the help key, the shortcut command and a help button each open their own topic.
 */
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QWidgetAction>

#include "bus/bus_error.h"
#include "ui/frame/application.h"
#include "ui/frame/help_window.h"
#include "ui/main_form_fixture.h"
#include "ui/navigation/nav_tree_model.h"

namespace kalmor {
namespace {

using test::MainFormTest;

// Every action reachable from the window's menus, sub-menus and tool bars.
QStringList ShownActions(const QMainWindow& window) {
    // Collects object names recursively: an entry with a sub-menu is replaced by the sub-menu's
    // contents, and separators are skipped.
    QStringList names;
    std::function<void(const QMenu*)> walk = [&](const QMenu* menu) {
        for (const QAction* action : menu->actions()) {
            if (action->menu() != nullptr)
                walk(action->menu());
            else if (!action->isSeparator())
                names << action->objectName();
        }
    };
    // Each menu-bar entry is walked through its menu; tool-bar widget actions such as embedded
    // controls are left out.
    for (const QAction* top : window.menuBar()->actions()) walk(top->menu());
    for (const QToolBar* bar : window.findChildren<QToolBar*>())
        for (QAction* action : bar->actions())
            if (!action->isSeparator() && qobject_cast<QWidgetAction*>(action) == nullptr)
                names << action->objectName();
    return names;
}

TEST(CommandTable, LayoutsShowOnlyRegisteredCommandsAndHideEmptyMenus) {
    QWidget window;
    TCommandTable table(&window);
    // Only the name, caption and handler are given; the empty fields take their defaults.
    table.Register({"actKnown", "&Known", {}, {}, {}, [] {}});
    // "-" is a separator and a mnu name refers to another layout; mnuEmpty lists only unregistered
    // commands, so it has nothing to show.
    const std::vector<TMenuLayout> layouts = {
        {"mnuTop", "&Top", {"-", "actKnown", "actUnknown", "-", "mnuEmpty"}},
        {"mnuEmpty", "&Empty", {"actUnknown", "actOther"}},
    };
    QMenu* top = table.BuildMenu(layouts, QStringLiteral("mnuTop"), &window);
    // Works out visibility at once instead of waiting for the idle pass the window would use.
    table.UpdateNow();
    QStringList shown;
    for (const QAction* action : top->actions())
        if (!action->isSeparator())
            shown << action->objectName() + (action->isVisible() ? "" : "-");
    // The "-" entry is the empty sub-menu's own action, which has no object name and carries the
    // hidden suffix; the unregistered command is left out entirely.
    EXPECT_EQ(shown, (QStringList{"actKnown", "-"}));  // the empty sub-menu, hidden
    EXPECT_EQ(table.Action(QStringLiteral("actUnknown")), nullptr);
}

TEST_F(MainFormTest, CommandsNotRegisteredAppearNowhere) {
    const QStringList shown = ShownActions(*form);
    for (const char* registered :
         {"actOpenProject", "actSaveProject", "actSaveProjectAs", "actCloseProject", "actExit",
          "actOptions", "actHelp", "actShortcutKeys", "actShowAboutDlg", "actConnect",
          "actDisconnect", "actScan", "actSynchronize"})
        EXPECT_TRUE(shown.contains(QLatin1String(registered))) << registered;
    // The reverse direction: nothing shown in menus or tool bars is unknown to the command table.
    for (const QString& name : shown) EXPECT_TRUE(form->Commands().Has(name)) << name.toStdString();
    // Laid out in menus and bars, registered by a later window.
    EXPECT_FALSE(shown.contains(QStringLiteral("actAddModule")));
}

TEST_F(MainFormTest, EnabledStatesFollowTheProjectAndTheSelection) {
    // Set only inside the predicate, so it shows what the selection was the last time enabled
    // states were worked out.
    bool moduleSelected = false;
    form->Commands().Register({"actProbe",
                               "Probe",
                               {},
                               [&] {
                                   moduleSelected = form->SelectedModule() != nullptr;
                                   return moduleSelected;
                               },
                               {},
                               [] {}});
    EXPECT_FALSE(Enabled("actSaveProject"));
    EXPECT_TRUE(Enabled("actOpenProject"));
    // With no project open, the project menu has no enabled command and is hidden.
    EXPECT_FALSE(form->findChild<QMenu*>("mnuProject")->menuAction()->isVisible());

    form->OpenProjectFile(Copy("project_basic.kdp", QStringLiteral("house.kdp")));
    EXPECT_TRUE(Enabled("actSaveProject"));
    EXPECT_TRUE(Enabled("actOptions"));
    EXPECT_TRUE(form->findChild<QMenu*>("mnuProject")->menuAction()->isVisible());

    // A burst of changes is one recomputation, once the program is idle.
    const int before = form->Commands().UpdateCount();
    TNavTreeModel& tree = form->TreeModel();
    const QModelIndex module =
        form->TreeProxy().mapFromSource(tree.IndexOf(form->Project().Modules().Items(0)));
    form->Tree().selectionModel()->select(module, QItemSelectionModel::ClearAndSelect);
    form->Project().Modules().Items(1)->SetCaption(QStringLiteral("Renamed"));
    form->ProjectChanged();
    // Selecting, renaming and ProjectChanged add no recomputation yet, so the predicate has not
    // seen the selection.
    EXPECT_EQ(form->Commands().UpdateCount(), before);
    EXPECT_FALSE(moduleSelected);
    QCoreApplication::processEvents();
    // One idle pass gives exactly one recomputation for the whole burst, and the predicate now
    // sees the selected module.
    EXPECT_EQ(form->Commands().UpdateCount(), before + 1);
    EXPECT_TRUE(moduleSelected);
    EXPECT_TRUE(form->Commands().Action("actProbe")->isEnabled());

    // The scripted No answers any question that closing the project asks.
    messages.Answer(QMessageBox::No);
    Trigger("actCloseProject");
    EXPECT_FALSE(Enabled("actSaveProject"));
    EXPECT_FALSE(Enabled("actProbe"));
    // With no project, every edit command is disabled, so the edit menu is hidden like the project
    // menu at the start.
    EXPECT_FALSE(form->findChild<QMenu*>("mnuEdit")->menuAction()->isVisible());
}

TEST_F(MainFormTest, ProjectChangedMarksTheProjectAndRefreshesTheLog) {
    form->OpenProjectFile(Copy("project_basic.kdp", QStringLiteral("house.kdp")));
    ASSERT_FALSE(form->Project().Modified());
    // An error added to the project shows in the log only after ProjectChanged; the same call
    // marks the project as modified.
    form->Project().AddError(QStringLiteral("Write failed for module 10"));
    form->ProjectChanged();
    EXPECT_TRUE(form->Project().Modified());
    const auto* log = Find<QTreeWidget>("lstErrorLog");
    ASSERT_EQ(log->topLevelItemCount(), 1);
    EXPECT_EQ(log->topLevelItem(0)->text(0), QStringLiteral("Write failed for module 10"));
}

TEST_F(MainFormTest, ErrorsOfCommandsAndTimersAreShownAndTheProgramGoesOn) {
    int after = 0;
    // The exception must not leave the trigger: the next command still runs and its counter
    // reaches 1.
    form->Commands().Register({"actFailing", "Failing", {}, {}, {}, [] {
                                   throw EBusError("The bus interface is not connected.");
                               }});
    form->Commands().Register({"actAfter", "After", {}, {}, {}, [&] { ++after; }});
    messages.Answer(QMessageBox::Ok);
    Trigger("actFailing");
    Trigger("actAfter");
    EXPECT_EQ(after, 1);

    messages.Answer(QMessageBox::Ok);
    // A timer's exception is reported the same way, giving a second error message after the
    // command's.
    QTimer::singleShot(0, form.get(), [] { throw EBusError("Timer went wrong"); });
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.Calls().size(), 2u);
    EXPECT_EQ(messages.Calls()[0].style, TMessageStyle::msError);
    EXPECT_EQ(messages.Calls()[0].text, QStringLiteral("The bus interface is not connected."));
    EXPECT_EQ(messages.Calls()[1].text, QStringLiteral("Timer went wrong"));
}

TEST_F(MainFormTest, HelpKeysShowTheirTopics) {
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // F1 opens the help window on its index topic; the window must be active to receive the key.
    QTest::keyClick(form.get(), Qt::Key_F1);
    EXPECT_TRUE(form->HelpWindow().isVisible());
    EXPECT_EQ(form->HelpWindow().CurrentTopic(), THelpWindow::kIndexTopic);
    Trigger("actShortcutKeys");
    EXPECT_EQ(form->HelpWindow().CurrentTopic(), THelpWindow::kShortcutKeysTopic);
    QTest::mouseClick(Find<QAbstractButton>("btnHelpNewProject"), Qt::LeftButton);
    EXPECT_EQ(form->HelpWindow().CurrentTopic(), THelpWindow::kNewProjectTopic);
}

}  // namespace
}  // namespace kalmor
