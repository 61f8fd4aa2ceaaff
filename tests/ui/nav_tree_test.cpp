#include <algorithm>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBrush>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "bus/command_names.h"
#include "model/channel.h"
#include "model/channel_action.h"
#include "model/families/buttons.h"
#include "model/module.h"
#include "support/test_module.h"
#include "ui/nav_tree_fixture.h"
#include "ui/navigation/nav_tree_model.h"

namespace kalmor {
namespace {

using test::NavTreeTest;

TEST_F(NavTreeTest, RowsShowTheProjectItsModulesAndTheirChannels) {
    TNavTreeModel& tree = form->TreeModel();
    const QModelIndex project = tree.ProjectIndex();
    EXPECT_EQ(RowTexts(project), (QStringList{"Villa.kdp", "", "", "", ""}));
    ASSERT_EQ(tree.rowCount(project), 2);
    EXPECT_EQ(RowTexts(tree.IndexOf(relay)),
              (QStringList{"Porch", "10", "KXREL4", "0814", "0000"}));
    EXPECT_EQ(RowTexts(tree.IndexOf(dynamic)),
              (QStringList{"Kitchen", "20", "KXPRL4", "1025", "0102"}));

    const QModelIndex module = tree.IndexOf(relay);
    ASSERT_EQ(tree.rowCount(module), relay->Channels().Count());
    const QModelIndex channel = tree.index(0, 0, module);
    EXPECT_EQ(tree.ChannelOf(channel), relay->Channels().Items(0));
    // On the recording transport the project counts as connected: the state shows; offline
    // it does not.
    EXPECT_EQ(RowTexts(channel),
              (QStringList{relay->Channels().Items(0)->Name(), "CH1", "Off", "", ""}));
    form->Project().SetBus(nullptr);
    ASSERT_FALSE(form->Project().Connected());
    EXPECT_EQ(RowTexts(channel),
              (QStringList{relay->Channels().Items(0)->Name(), "CH1", "", "", ""}));
    EXPECT_EQ(tree.data(channel.siblingAtColumn(1), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_FALSE(tree.data(module, Qt::DecorationRole).value<QIcon>().isNull());
}

TEST_F(NavTreeTest, SelectionSetsTheSelectedItemsAndBringsTheirPageForward) {
    TNavTreeModel& tree = form->TreeModel();
    Select(tree.IndexOf(relay));
    EXPECT_EQ(form->SelectedModule(), relay);
    EXPECT_EQ(form->SelectedChannel(), nullptr);
    EXPECT_EQ(CurrentPage(), QStringLiteral("tabActions"));

    Select(tree.ProjectIndex());
    EXPECT_EQ(form->SelectedModule(), nullptr);
    EXPECT_EQ(CurrentPage(), QStringLiteral("tabProject"));

    // With the monitor's page in front, a channel does not take it away.
    auto* logging = new QWidget;
    logging->setObjectName(QStringLiteral("tabDebug"));
    form->Workspace().addTab(logging, QStringLiteral("Logging"));
    form->Workspace().setCurrentWidget(logging);
    TChannel* channel = dynamic->Channels().Items(1);
    Select(tree.IndexOf(channel));
    EXPECT_EQ(form->SelectedChannel(), channel);
    EXPECT_EQ(form->SelectedModule(), dynamic);
    EXPECT_EQ(CurrentPage(), QStringLiteral("tabDebug"));

    form->Tree().selectionModel()->clearSelection();
    EXPECT_EQ(form->SelectedModule(), nullptr);
    EXPECT_EQ(form->SelectedChannel(), nullptr);
}

TEST_F(NavTreeTest, AnnouncedModulesJoinAndMoveWithoutAReset) {
    QSignalSpy resets(&form->TreeProxy(), &QAbstractItemModel::modelReset);
    Select(form->TreeModel().IndexOf(relay));
    EXPECT_EQ(ShownModules(), (QStringList{"Porch", "Kitchen"}));

    Announce(0x05, {0xFF, 0x08, 0x10, 0x25});  // a new relay module at 05
    ASSERT_EQ(form->Project().Modules().Count(), 3);
    TModule* added = form->Project().Modules().Items(2);
    EXPECT_EQ(ShownModules(), (QStringList{added->Caption(), "Porch", "Kitchen"}));
    EXPECT_EQ(form->SelectedModule(), relay);  // the new node is not selected
    EXPECT_EQ(form->Tree().selectionModel()->selectedRows().size(), 1);

    Announce(0x02, {0xFF, 0x11, 0x01, 0x02});  // the dynamic module, from a new address
    EXPECT_EQ(dynamic->Address(), 0x02);
    EXPECT_EQ(ShownModules(), (QStringList{"Kitchen", added->Caption(), "Porch"}));
    EXPECT_EQ(RowTexts(form->TreeModel().IndexOf(dynamic)).at(1), QStringLiteral("02"));
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(NavTreeTest, ARemovedModuleLosesItsRowsWhileItIsStillWhole) {
    TNavTreeModel& tree = form->TreeModel();
    Select(tree.IndexOf(dynamic->Channels().Items(0)));
    form->Tree().expandAll();
    QStringList seen;
    QObject::connect(&tree, &QAbstractItemModel::rowsAboutToBeRemoved, &tree,
                     [&](const QModelIndex& parent, int first, int) {
                         // Reading the leaving row's module here would be a use after free
                         // otherwise.
                         seen << RowTexts(tree.index(first, 0, parent));
                     });
    form->Project().Modules().Delete(dynamic);
    EXPECT_EQ(seen, (QStringList{"Kitchen", "20", "KXPRL4", "1025", "0102"}));
    EXPECT_EQ(tree.rowCount(tree.ProjectIndex()), 1);
    EXPECT_EQ(form->SelectedModule(), nullptr);
    EXPECT_EQ(form->SelectedChannel(), nullptr);
}

// Beside the address: the warning picture and its hint for a module on a wrong address (the
// later hint wins where several hold), the actions picture for a channel that has actions.
TEST_F(NavTreeTest, TheAddressColumnFlagsWrongAddressesAndChannelsWithActions) {
    using T = TModuleType;
    const char* const reserved = "Address reserved for manual learning mode";
    const struct {
        const char* name;
        T type;
        int address;
        std::vector<std::pair<T, int>> others;  // more modules, each flagged like the first
        const char* hint;                       // empty: no warning
    } cases[] = {
        {"alone", T::KXREL4, 0x30, {}, ""},
        {"two on one address", T::KXREL4, 0x30, {{T::KXBTN8, 0x30}}, "Duplicate address"},
        {"FF shared with another",
         T::KXREL4,
         0xFF,
         {{T::KXBTN8, 0xFF}},
         "Address <FF> is not allowed"},
        {"type 0 on F2", T::KXBTN8, 0xF2, {}, reserved},
        {"type 1 on F2", T::KXREL1, 0xF2, {}, ""},
        {"type 7 on 84", T::KXREL4, 0x84, {}, reserved},
        {"type 7 on 85", T::KXREL4, 0x85, {}, ""},
        {"type 8 on B2", T::KXSHT2, 0xB2, {}, reserved},
        {"type 8 on B3", T::KXSHT2, 0xB3, {}, ""},
    };
    TNavTreeModel& tree = form->TreeModel();
    const auto flagged = [&tree](const TModule* module) {
        const QModelIndex addr = tree.IndexOf(module, TNavTreeModel::kAddrColumn);
        const bool image = !tree.data(addr, Qt::DecorationRole).value<QIcon>().isNull();
        const QString hint = tree.data(addr, Qt::ToolTipRole).toString();
        EXPECT_EQ(image, !hint.isEmpty()) << hint.toStdString();
        return hint.toStdString();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TModule*> added{Add(c.type, c.address, 0, 0, QStringLiteral("first"))};
        for (const auto& [type, address] : c.others)
            added.push_back(Add(type, address, 0, 0, QStringLiteral("other")));
        for (const TModule* module : added) EXPECT_EQ(flagged(module), c.hint);
        EXPECT_EQ(flagged(relay), "");
        for (TModule* module : added) form->Project().Modules().Delete(module);
    }

    // A second module joining an address flags the first too, and its leaving ends the warning;
    // both repaint the first one's address.
    const QModelIndex relayAddr = tree.IndexOf(relay, TNavTreeModel::kAddrColumn);
    int repaints = 0;
    QObject::connect(&tree, &QAbstractItemModel::dataChanged, &tree,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         repaints += from.parent() == relayAddr.parent() &&
                                     from.row() <= relayAddr.row() && to.row() >= relayAddr.row() &&
                                     from.column() <= TNavTreeModel::kAddrColumn &&
                                     to.column() >= TNavTreeModel::kAddrColumn;
                     });
    TModule* twin = Add(TModuleType::KXBTN8, 0x10, 0, 0, QStringLiteral("twin"));
    EXPECT_EQ(flagged(relay), "Duplicate address");
    EXPECT_EQ(repaints, 1);
    form->Project().Modules().Delete(twin);
    EXPECT_EQ(flagged(relay), "");
    EXPECT_EQ(repaints, 2);

    TChannel* output = relay->Channels().Items(0);
    const QModelIndex channelAddr = tree.IndexOf(output, TNavTreeModel::kAddrColumn);
    EXPECT_TRUE(tree.data(channelAddr, Qt::DecorationRole).value<QIcon>().isNull());
    output->Actions().AddOrUpdate(dynamic->Channels().Items(0), 1);
    EXPECT_FALSE(tree.data(channelAddr, Qt::DecorationRole).value<QIcon>().isNull());
}

// Siblings by each column: names as the language orders them (not by character codes),
// addresses and channel indexes as numbers, types and builds as texts, serials in no order; a
// click on the header sorts by its column, a second click reverses.
TEST_F(NavTreeTest, TheHeaderSortsSiblingsByEachColumn) {
    TModule* buttons = Add(TModuleType::KXBTN8, 0x05, 0, 0x0105, QStringLiteral("beta"));
    Add(TModuleType::KXDIM1, 0x30, 0, 0x0200, QStringLiteral("\u00C9lan"));
    Add(TModuleType::KXREL1, 0x15, 0, 0x0300, QStringLiteral("alpha"));
    const QStringList names{"delta", "Alpha",   "Gamma",   "beta",
                            "echo",  "Foxtrot", "charlie", "Hotel"};
    ASSERT_EQ(buttons->Channels().Count(), names.size());
    for (int i = 0; i < names.size(); ++i) buttons->Channels().Items(i)->SetName(names[i]);
    form->Tree().expandAll();
    const auto shownChannels = [this, buttons] {
        const QSortFilterProxyModel& proxy = form->TreeProxy();
        const QModelIndex module = proxy.mapFromSource(form->TreeModel().IndexOf(buttons));
        QStringList shown;
        for (int row = 0; row < proxy.rowCount(module); ++row)
            shown << proxy.index(row, 0, module).data().toString();
        return shown;
    };
    const QStringList byBuild{"beta", "\u00C9lan", "alpha", "Porch", "Kitchen"};
    const struct {
        TNavTreeModel::TColumn column;
        QStringList modules;
        QStringList channels;
    } cases[] = {
        {TNavTreeModel::kNameColumn,
         {"alpha", "beta", "\u00C9lan", "Kitchen", "Porch"},
         {"Alpha", "beta", "charlie", "delta", "echo", "Foxtrot", "Gamma", "Hotel"}},
        {TNavTreeModel::kAddrColumn, {"beta", "Porch", "alpha", "Kitchen", "\u00C9lan"}, names},
        {TNavTreeModel::kTypeColumn, {"beta", "\u00C9lan", "Kitchen", "alpha", "Porch"}, names},
        {TNavTreeModel::kBuildColumn, byBuild, names},
        // Serial numbers give no order: what was there stays.
        {TNavTreeModel::kSerialColumn, byBuild, names},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        form->Tree().sortByColumn(c.column, Qt::AscendingOrder);
        EXPECT_EQ(ShownModules(), c.modules);
        EXPECT_EQ(shownChannels(), c.channels);
    }

    // By address, a new module lands in its place.
    form->Tree().sortByColumn(TNavTreeModel::kAddrColumn, Qt::AscendingOrder);
    Add(TModuleType::KXREL4, 0x12, 0, 0x0814, QStringLiteral("new"));
    EXPECT_EQ(ShownModules(),
              (QStringList{"beta", "Porch", "new", "alpha", "Kitchen", "\u00C9lan"}));

    QHeaderView* header = form->Tree().header();
    const auto click = [header](int column) {
        const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    form->show();
    click(TNavTreeModel::kNameColumn);
    EXPECT_EQ(ShownModules(),
              (QStringList{"alpha", "beta", "\u00C9lan", "Kitchen", "new", "Porch"}));
    click(TNavTreeModel::kNameColumn);
    EXPECT_EQ(ShownModules(),
              (QStringList{"Porch", "new", "Kitchen", "\u00C9lan", "beta", "alpha"}));
}

TEST_F(NavTreeTest, ExpandAllOpensEveryNodeAndCollapseAllAllButTheProject) {
    const QSortFilterProxyModel& proxy = form->TreeProxy();
    const QModelIndex project = proxy.mapFromSource(form->TreeModel().ProjectIndex());
    const QModelIndex porch = proxy.mapFromSource(form->TreeModel().IndexOf(relay));
    const QModelIndex kitchen = proxy.mapFromSource(form->TreeModel().IndexOf(dynamic));
    ASSERT_TRUE(Enabled("actExpandAll"));
    Trigger("actExpandAll");
    EXPECT_TRUE(form->Tree().isExpanded(project));
    EXPECT_TRUE(form->Tree().isExpanded(porch));
    EXPECT_TRUE(form->Tree().isExpanded(kitchen));
    ASSERT_TRUE(Enabled("actCollapseAll"));
    Trigger("actCollapseAll");
    EXPECT_TRUE(form->Tree().isExpanded(project));
    EXPECT_FALSE(form->Tree().isExpanded(porch));
    EXPECT_FALSE(form->Tree().isExpanded(kitchen));
}

// Nodes of one level only: a channel added to a selection of modules starts a new selection;
// another module joins it.
TEST_F(NavTreeTest, TheSelectionHoldsNodesOfOneLevel) {
    TNavTreeModel& tree = form->TreeModel();
    QItemSelectionModel& selection = *form->Tree().selectionModel();
    const auto add = [this, &selection](const QModelIndex& source) {
        selection.select(form->TreeProxy().mapFromSource(source),
                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    Select(tree.IndexOf(relay));
    add(tree.IndexOf(dynamic));
    EXPECT_EQ(selection.selectedRows().size(), 2);
    add(tree.IndexOf(relay->Channels().Items(0)));
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(form->SelectedChannel(), relay->Channels().Items(0));
    add(tree.IndexOf(dynamic->Channels().Items(0)));
    EXPECT_EQ(selection.selectedRows().size(), 2);
    add(tree.ProjectIndex());
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(form->SelectedModule(), nullptr);
}

// Opening a module while connected asks each channel that is not local for its state, once.
TEST_F(NavTreeTest, OpeningAModuleAsksItsChannelsForTheirState) {
    const QModelIndex node = form->TreeProxy().mapFromSource(form->TreeModel().IndexOf(relay));
    int remote = 0;
    for (const auto& channel : relay->Channels()) remote += channel->Local() ? 0 : 1;
    ASSERT_GT(remote, 0);
    ASSERT_LT(remote, relay->Channels().Count());  // the local buttons are not asked
    const auto requests = [this] {
        return std::count_if(bus.sent.begin(), bus.sent.end(), [](const TPacket& packet) {
            return packet.Address() == 0x10 && packet.HasCommand() &&
                   packet.Command() == cmd::kStatusRequest;
        });
    };
    form->Tree().expand(node);
    EXPECT_EQ(requests(), remote);
    form->Tree().collapse(node);
    form->Project().SetBus(nullptr);  // offline: nothing to ask
    form->Tree().expand(node);
    EXPECT_EQ(requests(), remote);
}

// Channel states come at the bus's pace; the tree repaints each reporting row once per tick,
// never resets, and forgets rows whose module left in the meantime.
TEST_F(NavTreeTest, ChannelStatesRepaintTheirRowsOncePerTick) {
    TNavTreeModel& tree = form->TreeModel();
    TChannel* porch = relay->Channels().Items(0);
    TChannel* side = relay->Channels().Items(1);
    QSignalSpy resets(&tree, &QAbstractItemModel::modelAboutToBeReset);
    std::vector<std::pair<QModelIndex, QModelIndex>> changed;
    QObject::connect(
        &tree, &QAbstractItemModel::dataChanged, &tree,
        [&](const QModelIndex& from, const QModelIndex& to) { changed.emplace_back(from, to); });
    for (int i = 0; i < 5; ++i) {
        porch->NotifyChange();
        side->NotifyChange();
    }
    EXPECT_TRUE(changed.empty()) << "before the tick";
    tree.FlushStates();
    ASSERT_EQ(changed.size(), 2u);
    for (const auto& [from, to] : changed) {
        EXPECT_EQ(from.parent(), tree.IndexOf(relay));
        EXPECT_EQ(from.row(), to.row());
        EXPECT_EQ(from.column(), 0);
        EXPECT_EQ(to.column(), TNavTreeModel::kColumns - 1);
    }
    EXPECT_EQ(changed[0].first.row(), tree.IndexOf(porch).row());
    EXPECT_EQ(changed[1].first.row(), tree.IndexOf(side).row());

    changed.clear();
    porch->NotifyChange();
    form->Project().Modules().Delete(relay);
    changed.clear();
    tree.FlushStates();
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(resets.count(), 0);
}

// A right click selects the node under it and opens the menu of its level; with several nodes
// selected there is no menu.
TEST_F(NavTreeTest, ARightClickSelectsAndOpensTheNodesMenu) {
    form->show();
    form->Tree().expandAll();
    const auto rightClick = [this](const QModelIndex& source) {
        const QModelIndex node = form->TreeProxy().mapFromSource(source);
        const QPoint at = form->Tree().visualRect(node).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                                form->Tree().viewport()->mapToGlobal(at));
        QApplication::sendEvent(form->Tree().viewport(), &event);
    };
    QMenu* modules = form->Commands().Menu(QStringLiteral("pmModule"));
    QMenu* channels = form->Commands().Menu(QStringLiteral("pmChannel"));
    rightClick(form->TreeModel().IndexOf(relay));
    EXPECT_EQ(form->SelectedModule(), relay);
    EXPECT_TRUE(modules->isVisible());
    modules->hide();
    rightClick(form->TreeModel().IndexOf(dynamic->Channels().Items(0)));
    EXPECT_EQ(form->SelectedChannel(), dynamic->Channels().Items(0));
    EXPECT_TRUE(channels->isVisible());
    channels->hide();

    Select(form->TreeModel().IndexOf(relay));
    form->Tree().selectionModel()->select(
        form->TreeProxy().mapFromSource(form->TreeModel().IndexOf(dynamic)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    rightClick(form->TreeModel().IndexOf(dynamic));  // already selected: stays two
    EXPECT_EQ(form->Tree().selectionModel()->selectedRows().size(), 2);
    EXPECT_FALSE(modules->isVisible());
}

// Renaming in place through the editor the tree opens: what is stored, what is refused, and
// that each rename counts as a change of the project.
TEST_F(NavTreeTest, RenamingInPlaceStoresWhatTheModuleCanKeep) {
    form->show();
    form->Tree().expandAll();
    TNavTreeModel& tree = form->TreeModel();
    // Selects the node, starts Rename, types into the editor and presses Enter.
    const auto rename = [&](const QModelIndex& source, const QString& typed) {
        Select(source);
        form->Project().SetModified(false);
        if (!Enabled("actRename")) return false;
        Trigger("actRename");
        auto* editor = qobject_cast<QLineEdit*>(
            form->Tree().indexWidget(form->TreeProxy().mapFromSource(source)));
        if (editor == nullptr) return false;
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        for (const QChar c : typed) {  // as a keyboard would, beyond what QTest can name
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(editor, &press);
        }
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();  // the view commits the editor's text queued
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    };
    TChannel* output = relay->Channels().Items(0);
    ASSERT_TRUE(rename(tree.IndexOf(output), QStringLiteral("Twenty characters...")));
    EXPECT_EQ(output->Name(), QStringLiteral("Twenty characte"));
    EXPECT_TRUE(form->Project().Modified());

    ASSERT_TRUE(rename(tree.IndexOf(output), QStringLiteral("Sto\u03A9ve")));  // no omega
    EXPECT_EQ(output->Name(), QStringLiteral("Stove"));

    ASSERT_TRUE(rename(tree.IndexOf(relay), QString()));
    EXPECT_EQ(relay->Caption(), QStringLiteral("KXREL4"));
    EXPECT_TRUE(form->Project().Modified());
    ASSERT_TRUE(rename(tree.IndexOf(relay), QStringLiteral("Porch \u2116 2")));
    EXPECT_EQ(relay->Caption(), QStringLiteral("Porch \u2116 2"));  // a caption is free text

    // A local channel cannot be renamed; the project node keeps the file's name.
    TChannel* local = nullptr;
    for (const auto& channel : relay->Channels())
        if (channel->Local()) local = channel.get();
    ASSERT_NE(local, nullptr);
    EXPECT_FALSE(rename(tree.IndexOf(local), QStringLiteral("x")));
    EXPECT_FALSE(tree.flags(tree.IndexOf(local)) & Qt::ItemIsEditable);
    EXPECT_FALSE(tree.setData(tree.IndexOf(local), QStringLiteral("x")));
    EXPECT_FALSE(tree.setData(tree.ProjectIndex(), QStringLiteral("Other.kdp")));
    EXPECT_EQ(tree.ProjectIndex().data().toString(), QStringLiteral("Villa.kdp"));
}

// The actions overview lists, for the channels of the selected nodes, the group of actions each
// is subject of and the group of those it starts, each action as the other party and its text.
TEST_F(NavTreeTest, TheActionsOverviewGroupsTheSelectedChannelsActions) {
    TModule* buttons = Add(TModuleType::KXBTN8, 0x05, 0, 0x0105, QStringLiteral("Hall"));
    TChannel* first = buttons->Channels().Items(0);
    TChannel* second = buttons->Channels().Items(1);
    TChannel* porch = relay->Channels().Items(0);
    TChannel* kitchen = dynamic->Channels().Items(0);
    porch->Actions().AddOrUpdate(first, 1);
    porch->Actions().AddOrUpdate(second, 2);
    kitchen->Actions().AddOrUpdate(first, 0);
    QAbstractItemModelTester tester(&form->ActionsModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Each row as "text | text", children indented by two blanks.
    const auto rows = [this] {
        const QAbstractItemModel& model = form->ActionsModel();
        QStringList lines;
        for (int g = 0; g < model.rowCount(); ++g) {
            const QModelIndex group = model.index(g, 0);
            lines << group.data().toString() + " | " + group.siblingAtColumn(1).data().toString();
            for (int a = 0; a < model.rowCount(group); ++a) {
                const QModelIndex action = model.index(a, 0, group);
                lines << "  " + action.data().toString() + " | " +
                             action.siblingAtColumn(1).data().toString();
            }
        }
        return lines;
    };
    const auto party = [](const TChannel* channel) {
        return QStringLiteral("%1, %2 (CH%3)")
            .arg(channel->Module()->FullCaption(), channel->Name())
            .arg(channel->Index());
    };
    const auto named = [](const TChannel* channel) {
        return QStringLiteral("%1 (CH%2)").arg(channel->Name()).arg(channel->Index());
    };

    // Two modules: every channel of both with actions, in selection order, each group naming its
    // module; the local buttons of the relays start nothing and add no group.
    Select(form->TreeModel().IndexOf(relay));
    form->Tree().selectionModel()->select(
        form->TreeProxy().mapFromSource(form->TreeModel().IndexOf(dynamic)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(rows(),
              (QStringList{party(porch) + " is controlled by: | ",
                           "  " + party(first) + " | " + porch->Actions().Items(0)->Text(),
                           "  " + party(second) + " | " + porch->Actions().Items(1)->Text(),
                           party(kitchen) + " is controlled by: | ",
                           "  " + party(first) + " | " + kitchen->Actions().Items(0)->Text()}));

    // A button starts actions: its group lists their subjects.
    Select(form->TreeModel().IndexOf(first));
    EXPECT_EQ(rows(),
              (QStringList{named(first) + " controls: | ",
                           "  " + party(porch) + " | " + porch->Actions().Items(0)->Text(),
                           "  " + party(kitchen) + " | " + kitchen->Actions().Items(0)->Text()}));
    const QModelIndex group = form->ActionsModel().index(0, 0);
    EXPECT_EQ(group.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::white));
    EXPECT_EQ(group.siblingAtColumn(1).data(Qt::BackgroundRole).value<QBrush>().color(),
              QColor(125, 146, 180));
    const QModelIndex action = form->ActionsModel().index(0, 1, group);
    EXPECT_FALSE(action.data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(action.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_TRUE(
        form->Tree().isExpanded(form->TreeProxy().mapFromSource(form->TreeModel().ProjectIndex())));
    EXPECT_TRUE(form->findChild<QTreeView*>("VTA")->isExpanded(group));

    // A channel without actions contributes nothing.
    Select(form->TreeModel().IndexOf(buttons->Channels().Items(5)));
    EXPECT_TRUE(rows().isEmpty());
}

// Removing modules asks first (naming the module, or counting them, and saying what other
// modules lose), then takes the modules and every action shared with them.
TEST_F(NavTreeTest, RemovingModulesTakesTheirActionsWithOtherModules) {
    TModule* buttons = Add(TModuleType::KXBTN8, 0x05, 0, 0x0105, QStringLiteral("Hall"));
    TModule* spare = Add(TModuleType::KXREL1, 0x06, 0, 0x0814, QStringLiteral("Spare"));
    TChannel* porch = relay->Channels().Items(0);
    TChannel* kitchen = dynamic->Channels().Items(0);
    porch->Actions().AddOrUpdate(buttons->Channels().Items(0), 1);
    kitchen->Actions().AddOrUpdate(buttons->Channels().Items(1), 2);
    const int modules = form->Project().Modules().Count();

    // The overview shows the button module's actions while they are taken (ASan watches).
    Select(form->TreeModel().IndexOf(buttons));
    ASSERT_GT(form->ActionsModel().rowCount(), 0);
    messages.Answer(QMessageBox::No);
    QTest::keyClick(&form->Tree(), Qt::Key_Delete);
    EXPECT_EQ(form->Project().Modules().Count(), modules);
    form->Project().SetModified(false);
    messages.Answer(QMessageBox::Yes);
    QTest::keyClick(&form->Tree(), Qt::Key_Delete);
    ASSERT_EQ(messages.Calls().size(), 2u);
    EXPECT_EQ(messages.Calls()[1].text, QStringLiteral("Remove module 'Hall' from this project?"));
    EXPECT_EQ(messages.Calls()[1].detail,
              QStringLiteral("This also removes 2 action(s) of other modules."));
    EXPECT_EQ(form->Project().Modules().Count(), modules - 1);
    EXPECT_EQ(porch->Actions().Count(), 0);
    EXPECT_EQ(kitchen->Actions().Count(), 0);
    EXPECT_EQ(form->ActionsModel().rowCount(), 0);
    EXPECT_TRUE(form->Project().Modified());

    // Two modules without shared actions: counted, and nothing more to say.
    Select(form->TreeModel().IndexOf(spare));
    form->Tree().selectionModel()->select(
        form->TreeProxy().mapFromSource(form->TreeModel().IndexOf(dynamic)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    messages.Answer(QMessageBox::Yes);
    Trigger("actRemoveModule");
    ASSERT_EQ(messages.Calls().size(), 3u);
    EXPECT_EQ(messages.Calls()[2].text,
              QStringLiteral("Removes the 2 selected modules from this project?"));
    EXPECT_TRUE(messages.Calls()[2].detail.isEmpty());
    EXPECT_EQ(form->Project().Modules().Count(), modules - 3);
    EXPECT_EQ(form->TreeModel().rowCount(form->TreeModel().ProjectIndex()), modules - 3);
    EXPECT_EQ(form->SelectedModule(), nullptr);
}

// Factory defaults: asked with a warning, then the module is as new (the model name as caption,
// no actions), and nothing is sent.
TEST_F(NavTreeTest, FactoryDefaultsResetsTheModuleAndSendsNothing) {
    TModule* buttons = Add(TModuleType::KXBTN8, 0x05, 0, 0x0105, QStringLiteral("Hall"));
    TChannel* porch = relay->Channels().Items(0);
    porch->Actions().AddOrUpdate(buttons->Channels().Items(0), 1);
    porch->SetName(QStringLiteral("Renamed"));
    Select(form->TreeModel().IndexOf(relay));
    const size_t sent = bus.sent.size();
    messages.Answer(QMessageBox::Cancel);
    Trigger("actFactoryDefaults");
    EXPECT_EQ(relay->Caption(), QStringLiteral("Porch"));
    messages.Answer(QMessageBox::Ok);
    Trigger("actFactoryDefaults");
    ASSERT_EQ(messages.Calls().size(), 2u);
    EXPECT_EQ(messages.Calls()[1].style, TMessageStyle::msWarning);
    EXPECT_EQ(
        messages.Calls()[1].text,
        QStringLiteral(
            "Reset this module to its factory defaults?\n\nThis operation cannot be undone."));
    EXPECT_EQ(relay->Caption(), QStringLiteral("KXREL4"));
    EXPECT_EQ(porch->Actions().Count(), 0);
    EXPECT_NE(porch->Name(), QStringLiteral("Renamed"));
    EXPECT_EQ(bus.sent.size(), sent);
    EXPECT_TRUE(form->Project().Modified());
}

// Delete (also the Delete key in the overview) takes the selected action from both its channels
// after a question; Clear takes every action of the selected nodes' channels.
TEST_F(NavTreeTest, DeleteAndClearInTheActionsOverview) {
    TModule* buttons = Add(TModuleType::KXBTN8, 0x05, 0, 0x0105, QStringLiteral("Hall"));
    TChannel* button = buttons->Channels().Items(0);
    TChannel* porch = relay->Channels().Items(0);
    TChannel* kitchen = dynamic->Channels().Items(0);
    porch->Actions().AddOrUpdate(button, 1);
    porch->Actions().AddOrUpdate(buttons->Channels().Items(1), 2);
    kitchen->Actions().AddOrUpdate(button, 0);
    auto* overview = form->findChild<QTreeView*>(QStringLiteral("VTA"));
    ASSERT_NE(overview, nullptr);
    const auto selectRow = [&](int group, int row) {
        const QModelIndex parent = form->ActionsModel().index(group, 0);
        const QModelIndex index = row < 0 ? parent : form->ActionsModel().index(row, 0, parent);
        overview->selectionModel()->select(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };

    Select(form->TreeModel().IndexOf(porch));
    EXPECT_FALSE(Enabled("actDeleteAction"));
    EXPECT_TRUE(Enabled("actClearActions"));
    selectRow(0, -1);  // a group row: nothing to delete, nothing asked
    Trigger("actDeleteAction");
    EXPECT_TRUE(messages.Calls().empty());
    selectRow(0, 0);
    ASSERT_TRUE(Enabled("actDeleteAction"));
    messages.Answer(QMessageBox::No);
    QTest::keyClick(overview, Qt::Key_Delete);
    EXPECT_EQ(porch->Actions().Count(), 2);
    form->Project().SetModified(false);
    messages.Answer(QMessageBox::Yes);
    QTest::keyClick(overview, Qt::Key_Delete);
    ASSERT_EQ(messages.Calls().size(), 2u);
    EXPECT_EQ(messages.Calls()[1].text, QStringLiteral("Remove the selected action?"));
    EXPECT_EQ(porch->Actions().Count(), 1);
    EXPECT_EQ(button->Actions().Count(), 1);  // the initiator's list lost it too
    EXPECT_EQ(form->ActionsModel().rowCount(form->ActionsModel().index(0, 0)), 1);
    EXPECT_TRUE(form->Project().Modified());

    // Clear on the button module: its channels' actions go, in every module.
    Select(form->TreeModel().IndexOf(buttons));
    messages.Answer(QMessageBox::Yes);
    Trigger("actClearActions");
    EXPECT_EQ(messages.Calls().back().text, QStringLiteral("Remove all actions?"));
    EXPECT_EQ(porch->Actions().Count(), 0);
    EXPECT_EQ(kitchen->Actions().Count(), 0);
    EXPECT_EQ(form->ActionsModel().rowCount(), 0);
    EXPECT_FALSE(Enabled("actClearActions"));
}

// All Off gives every output of the switching and dimming modules an action from the button,
// with the code of its kind; asked again, it adds nothing more.
TEST_F(NavTreeTest, AllOffGivesEveryOutputAnActionFromTheButton) {
    TModule* buttons = Add(TModuleType::KXBTN8, 0x05, 0, 0x0105, QStringLiteral("Hall"));
    TChannel* button = buttons->Channels().Items(0);
    Select(form->TreeModel().IndexOf(button));
    ASSERT_TRUE(Enabled("actAllOff"));
    messages.Answer(QMessageBox::Yes);
    Trigger("actAllOff");
    ASSERT_EQ(messages.Calls().size(), 1u);
    EXPECT_EQ(messages.Calls()[0].text,
              QStringLiteral("Add an 'All Off' function to this button?"));
    // The relay module below build 1025 takes code 0 for off, the newer kind code 1.
    // Per module: the codes of the button's actions, and how many outputs it has (the channels
    // that are not local and can take part in actions).
    const auto codes = [button](const TModule* module) {
        std::vector<int> found;
        for (const auto& channel : module->Channels()) {
            for (const TChannelAction* action : channel->Actions())
                if (action->Initiator() == button) found.push_back(action->Code());
        }
        return found;
    };
    const auto outputs = [](const TModule* module) {
        return size_t(std::count_if(
            module->Channels().begin(), module->Channels().end(), [](const auto& channel) {
                return !channel->Local() && channel->HasActionType(TActionType::atInitiator);
            }));
    };
    ASSERT_GT(outputs(relay), 0u);
    ASSERT_GT(outputs(dynamic), 0u);
    EXPECT_EQ(codes(relay), std::vector<int>(outputs(relay), 0));
    EXPECT_EQ(codes(dynamic), std::vector<int>(outputs(dynamic), 1));
    messages.Answer(QMessageBox::Yes);
    Trigger("actAllOff");
    EXPECT_EQ(codes(relay), std::vector<int>(outputs(relay), 0));
    EXPECT_EQ(codes(dynamic), std::vector<int>(outputs(dynamic), 1));
    Select(form->TreeModel().IndexOf(relay));
    EXPECT_FALSE(Enabled("actAllOff"));
}

// The response time: from the menu for a push button of a module type that keeps it (a change of
// the project), or a step with Alt and the keypad's plus or minus, bounded to 0..3, which only
// marks the project modified.
TEST_F(NavTreeTest, TheResponseTimeFromTheMenuOrTheKeypad) {
    TModule* buttons = Add(TModuleType::KXBTN8, 0x05, 0, 0x0105, QStringLiteral("Hall"));
    auto* button = dynamic_cast<TPushButton*>(buttons->Channels().Items(0));
    ASSERT_NE(button, nullptr);
    relay->Channels().Items(0)->Actions().AddOrUpdate(button, 1);  // the overview has rows
    Select(form->TreeModel().IndexOf(button));
    ASSERT_TRUE(Enabled("actResponseTime2"));
    Trigger("actResponseTime2");
    EXPECT_EQ(button->ResponseTime(), 2);
    EXPECT_TRUE(form->Project().Modified());
    // The menu marks the current setting when it opens.
    auto* menu = form->findChild<QMenu*>(QStringLiteral("pmResponseTime"));
    ASSERT_NE(menu, nullptr);
    QMetaObject::invokeMethod(menu, "aboutToShow");
    for (int seconds = 0; seconds < 4; ++seconds) {
        const QAction* choice =
            form->Commands().Action(QStringLiteral("actResponseTime%1").arg(seconds));
        EXPECT_TRUE(choice->isCheckable());
        EXPECT_EQ(choice->isChecked(), seconds == 2) << seconds;
    }

    QSignalSpy refreshed(&form->ActionsModel(), &QAbstractItemModel::modelReset);
    form->Project().SetModified(false);
    const auto step = [this](Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::AltModifier | Qt::KeypadModifier);
        QApplication::sendEvent(&form->Tree(), &press);
    };
    const struct {
        Qt::Key key;
        int time;
    } steps[] = {{Qt::Key_Plus, 3},  {Qt::Key_Plus, 3},  {Qt::Key_Minus, 2},
                 {Qt::Key_Minus, 1}, {Qt::Key_Minus, 0}, {Qt::Key_Minus, 0}};
    for (const auto& s : steps) {
        step(s.key);
        EXPECT_EQ(button->ResponseTime(), s.time);
    }
    EXPECT_TRUE(form->Project().Modified());
    EXPECT_EQ(refreshed.count(), 0);  // no change hook: nothing rebuilt, nothing written

    // A local button of a relay module keeps no response time.
    TChannel* local = nullptr;
    for (const auto& channel : relay->Channels())
        if (channel->Local()) local = channel.get();
    Select(form->TreeModel().IndexOf(local));
    EXPECT_FALSE(Enabled("actResponseTime"));
    EXPECT_FALSE(Enabled("actResponseTime1"));
}

// A double click on a channel that can take part in no actions says so; other nodes are quiet.
TEST_F(NavTreeTest, DoubleClickOnAChannelWithoutRoles) {
    TChannel* none = dynamic->Channels().Items(1);
    none->SetActionTypes({});  // a channel that takes part in no actions
    const auto doubleClick = [this](const QModelIndex& source) {
        emit form->Tree().doubleClicked(form->TreeProxy().mapFromSource(source));
    };
    messages.Answer(QMessageBox::Ok);
    doubleClick(form->TreeModel().IndexOf(none));
    ASSERT_EQ(messages.Calls().size(), 1u);
    EXPECT_EQ(messages.Calls()[0].style, TMessageStyle::msError);
    EXPECT_EQ(messages.Calls()[0].text,
              QStringLiteral("This channel cannot be used to configure actions"));
    doubleClick(form->TreeModel().IndexOf(relay));
    doubleClick(form->TreeModel().IndexOf(relay->Channels().Items(0)));
    EXPECT_EQ(messages.Calls().size(), 1u);
}

TEST_F(NavTreeTest, TheModelStaysConsistentWhileModulesComeGoAndChange) {
    QAbstractItemModelTester tester(&form->TreeModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester proxyTester(&form->TreeProxy(),
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    form->Tree().expandAll();
    Announce(0x05, {0xFF, 0x08, 0x10, 0x25});
    relay->SetCaption(QStringLiteral("Porch lights"));
    relay->Channels().Items(0)->SetName(QStringLiteral("Lamp"));
    Announce(0x02, {0xFF, 0x11, 0x01, 0x02});
    form->Project().Modules().Delete(relay);
    Add(TModuleType::KXREL4, 0x40, 0, 0x0814, QStringLiteral("Shed"));
    form->Project().Modules().Clear();
    form->TreeModel().Rebuild();
    form->TreeModel().Clear();
    EXPECT_EQ(form->TreeModel().rowCount(), 0);
}

// The tree's command buttons wrap in a narrow panel: each one shown lies wholly inside the row,
// none on another.
TEST_F(NavTreeTest, EveryTreeCommandButtonIsShownInANarrowPanel) {
    Select(form->TreeModel().IndexOf(relay));
    form->resize(900, 700);
    form->show();
    QCoreApplication::processEvents();
    auto* row = Find<QWidget>("tbProject");
    ASSERT_NE(row, nullptr);
    ASSERT_LT(row->width(), 500);
    const QList<QToolButton*> buttons = row->findChildren<QToolButton*>();
    QList<QRect> placed;
    for (const QToolButton* button : buttons) {
        if (button->isHidden()) continue;
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_TRUE(row->rect().contains(button->geometry()));
        for (const QRect& other : placed) EXPECT_FALSE(other.intersects(button->geometry()));
        placed << button->geometry();
    }
    EXPECT_GE(placed.size(), 7) << "the commands registered so far";
}

}  // namespace
}  // namespace kalmor
