#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include "model/channel_action.h"
#include "ui/nav_tree_fixture.h"

namespace kalmor {
namespace {

using test::NavTreeTest;

QTreeView& Overview(TMainForm& form) {
    return *form.findChild<QTreeView*>(QStringLiteral("VTA"));
}

// A drag of a column edge: the header resizes the column step by step, then the mouse lets go.
void DragColumnEdge(TMainForm& form, int column, int from, int to) {
    QHeaderView& header = *Overview(form).header();
    QTest::mousePress(header.viewport(), Qt::LeftButton, {},
                      QPoint(header.sectionViewportPosition(column) + 4, 4));
    for (int width = from; width <= to; width += 5) header.resizeSection(column, width);
    QTest::mouseRelease(header.viewport(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents();
}

TEST_F(NavTreeTest, RowsOfBothViewsHaveTheirFixedHeights) {
    TChannel* porch = relay->Channels().Items(0);
    porch->Actions().AddOrUpdate(dynamic->Channels().Items(4), 1);
    Select(form->TreeModel().IndexOf(porch));
    form->show();
    QTreeView& tree = form->Tree();
    tree.expandAll();
    for (const QModelIndex& node :
         {form->TreeModel().ProjectIndex(), form->TreeModel().IndexOf(relay),
          form->TreeModel().IndexOf(porch)})
        EXPECT_EQ(tree.visualRect(form->TreeProxy().mapFromSource(node)).height(), 18);
    QTreeView& overview = Overview(*form);
    const QModelIndex group = form->ActionsModel().index(0, 0);
    ASSERT_TRUE(group.isValid());
    EXPECT_EQ(overview.visualRect(group).height(), 24);
    EXPECT_EQ(overview.visualRect(form->ActionsModel().index(0, 1, group)).height(), 24);
}

// The overview's column widths are stored when a resize ends and at close, not per step, and
// come back with the next window.
// The tooltip a cell shows for a help event at its middle; empty for none.
QString TipAt(QAbstractItemView& view, const QModelIndex& index) {
    // Hidden at once: hideText would leave it up for a moment.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->inherits("QTipLabel")) window->hide();
    const QPoint at = view.visualRect(index).center();
    QHelpEvent event(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view.viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// A group row names its channel across both columns, and its module as well when channels of
// more than one module are shown. A cell too narrow for its text shows the text as its tooltip,
// in the overview and in the tree.
TEST_F(NavTreeTest, GroupRowsSpanTheRowAndCutTextsShowWhole) {
    TChannel* porch = relay->Channels().Items(0);
    TChannel* button = dynamic->Channels().Items(4);
    porch->Actions().AddOrUpdate(button, 1);
    form->show();
    QTreeView& overview = Overview(*form);
    const TActionsOverviewModel& model = form->ActionsModel();
    Select(form->TreeModel().IndexOf(porch));
    ASSERT_EQ(model.rowCount(), 1);
    const QString alone = model.index(0, 0).data().toString();
    EXPECT_TRUE(alone.startsWith(porch->Name() + QStringLiteral(" (CH"))) << alone.toStdString();
    EXPECT_TRUE(alone.endsWith(QStringLiteral(" is controlled by:"))) << alone.toStdString();
    EXPECT_TRUE(overview.isFirstColumnSpanned(0, QModelIndex()));

    form->Tree().selectionModel()->select(
        form->TreeProxy().mapFromSource(form->TreeModel().IndexOf(button)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(model.rowCount(), 2);
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString text = model.index(row, 0).data().toString();
        const TModule* module = text.contains(QStringLiteral("is controlled by")) ? relay : dynamic;
        EXPECT_TRUE(text.startsWith(module->FullCaption() + QStringLiteral(", ")))
            << text.toStdString();
        EXPECT_TRUE(overview.isFirstColumnSpanned(row, QModelIndex())) << row;
    }

    // Wide enough for both columns: no horizontal scroll bar.
    form->resize(1400, 900);
    QCoreApplication::processEvents();
    ASSERT_GT(overview.viewport()->width(), overview.columnWidth(0) + 191);
    EXPECT_FALSE(overview.horizontalScrollBar()->isVisible());

    const QModelIndex action = model.index(0, 0, model.index(0, 0));
    ASSERT_TRUE(action.isValid());
    overview.setColumnWidth(0, 40);
    EXPECT_EQ(TipAt(overview, action), action.data().toString());
    overview.setColumnWidth(0, 600);
    EXPECT_EQ(TipAt(overview, action), QString()) << "nothing cut, no tooltip";

    QTreeView& tree = form->Tree();
    const QModelIndex name = form->TreeProxy().mapFromSource(form->TreeModel().IndexOf(relay));
    tree.setColumnWidth(0, 40);
    EXPECT_EQ(TipAt(tree, name), name.data().toString());
    TipAt(tree, QModelIndex());
}

TEST_F(NavTreeTest, OverviewColumnWidthsSurviveARestart) {
    EXPECT_EQ(Overview(*form).columnWidth(0), 220);
    EXPECT_EQ(Overview(*form).columnWidth(1), 191);
    QHeaderView& header = *Overview(*form).header();
    header.resizeSection(0, 240);
    EXPECT_EQ(settings.ColumnWidth(0, -1), -1) << "stored while the edge is still moving";
    DragColumnEdge(*form, 0, 240, 260);
    EXPECT_EQ(settings.ColumnWidth(0, -1), 260);
    EXPECT_EQ(settings.ColumnWidth(1, -1), -1) << "an unchanged column is not written";

    // The last column follows the window's width: that is no choice of the user's to keep.
    header.resizeSection(1, 300);
    form->Project().SetModified(false);
    EXPECT_TRUE(form->close());
    EXPECT_EQ(settings.ColumnWidth(1, -1), -1);

    form = std::make_unique<TMainForm>(settings);
    EXPECT_EQ(Overview(*form).columnWidth(0), 260);

    // A stored width that is not a number is as good as none, and said once the window is up.
    settings.WriteString(QStringLiteral("ColumnWidth0"), QStringLiteral("wide"));
    form = std::make_unique<TMainForm>(settings);
    EXPECT_EQ(Overview(*form).columnWidth(0), 220);
    EXPECT_TRUE(messages.Calls().empty());
    messages.Answer(QMessageBox::Ok);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(messages.Calls().size(), 1u);
    EXPECT_TRUE(
        messages.Calls()[0].text.contains(QStringLiteral("\"ColumnWidth0\" holds \"wide\"")));
}

TEST_F(NavTreeTest, AnUnwritableSettingsStoreIsReportedOnce) {
    QTemporaryDir other;
    ASSERT_TRUE(QDir(other.path()).mkdir(QStringLiteral("store")));
    TApplicationSettings store(other.filePath(QStringLiteral("store/settings.ini")));
    auto window = std::make_unique<TMainForm>(store);
    // The store's folder becomes a file: nothing can be written there any more.
    ASSERT_TRUE(QDir(other.filePath(QStringLiteral("store"))).removeRecursively());
    test::WriteFile(other.filePath(QStringLiteral("store")), "not a folder");

    messages.Answer(QMessageBox::Ok);
    DragColumnEdge(*window, 0, 225, 260);
    DragColumnEdge(*window, 0, 265, 300);
    DragColumnEdge(*window, 1, 200, 250);
    ASSERT_EQ(messages.Calls().size(), 1u) << messages.Texts().toStdString();
    EXPECT_TRUE(messages.Calls()[0].text.contains(QStringLiteral("could not be written")))
        << messages.Calls()[0].text.toStdString();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(messages.Calls().size(), 1u) << "nor once more at close";
}

// The overview is a plain item model; it must stay consistent while the tree's modules come, go
// and are renamed under it.
TEST_F(NavTreeTest, TheOverviewStaysConsistentWhileModulesChange) {
    QAbstractItemModelTester tester(&form->ActionsModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    TModule* buttons = Add(TModuleType::KXBTN8, 0x05, 0, 0x0105, QStringLiteral("Hall"));
    TChannel* porch = relay->Channels().Items(0);
    porch->Actions().AddOrUpdate(buttons->Channels().Items(0), 1);
    dynamic->Channels().Items(0)->Actions().AddOrUpdate(buttons->Channels().Items(0), 2);
    Select(form->TreeModel().IndexOf(buttons));
    ASSERT_EQ(form->ActionsModel().rowCount(), 1);
    ASSERT_EQ(form->ActionsModel().rowCount(form->ActionsModel().index(0, 0)), 2);

    form->TreeModel().setData(form->TreeModel().IndexOf(porch), QStringLiteral("Lamp"));
    EXPECT_TRUE(form->ActionsModel()
                    .index(0, 0, form->ActionsModel().index(0, 0))
                    .data()
                    .toString()
                    .contains(QStringLiteral("Lamp (CH")));
    Add(TModuleType::KXREL4, 0x40, 0, 0x0814, QStringLiteral("Shed"));
    messages.Answer(QMessageBox::Yes);
    Select(form->TreeModel().IndexOf(relay));
    form->Commands().Trigger(QStringLiteral("actRemoveModule"));
    Select(form->TreeModel().IndexOf(buttons));
    EXPECT_EQ(form->ActionsModel().rowCount(form->ActionsModel().index(0, 0)), 1);
    // Modules going without a command: the overview lets go of their actions at once.
    form->Project().Modules().Clear();
    EXPECT_EQ(form->ActionsModel().rowCount(), 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(form->ActionsModel().rowCount(), 0);
}

}  // namespace
}  // namespace kalmor
