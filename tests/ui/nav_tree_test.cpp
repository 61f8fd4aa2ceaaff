#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTreeView>

#include "model/channel.h"
#include "model/module.h"
#include "support/test_module.h"
#include "ui/main/nav_tree_model.h"
#include "ui/main_form_fixture.h"

namespace kalmor {
namespace {

using test::MainFormTest;

// A window with a project named otherwise than its file, two modules, on a transport that
// records what is sent and lets the test deliver what modules say.
class NavTreeTest : public MainFormTest {
protected:
    NavTreeTest() {
        TProject& project = form->Project();
        project.SetFileName(Path(QStringLiteral("Villa.kdp")));
        project.SetName(QStringLiteral("Something else"));
        project.CreateNew(true);
        relay = Add(TModuleType::KXREL4, 0x10, 0, 0x0814, QStringLiteral("Porch"));
        dynamic = Add(TModuleType::KXPRL4, 0x20, 0x0102, 0x1025, QStringLiteral("Kitchen"));
        project.SetBus(&bus);
    }
    ~NavTreeTest() override { form->Project().SetBus(nullptr); }

    TModule* Add(TModuleType type, int address, int serial, int build, const QString& caption) {
        std::unique_ptr<TModule> module = CreateModuleOfType(type);
        module->SetAddress(static_cast<std::uint8_t>(address));
        module->SetSerial(serial);
        module->SetBuild(build);
        module->SetCaption(caption);
        return form->Project().Modules().Add(std::move(module));
    }
    void Announce(std::uint8_t address, std::vector<std::uint8_t> data) {
        bus.Receive(test::FromWire(test::MakePacket(address, data)));
    }
    QStringList RowTexts(const QModelIndex& index) const {
        QStringList texts;
        for (int column = 0; column < TNavTreeModel::kColumns; ++column)
            texts << index.siblingAtColumn(column).data().toString();
        return texts;
    }
    // The module captions in the order the tree shows them.
    QStringList ShownModules() const {
        const QSortFilterProxyModel& proxy = form->TreeProxy();
        const QModelIndex root = proxy.index(0, 0);
        QStringList captions;
        for (int row = 0; row < proxy.rowCount(root); ++row)
            captions << proxy.index(row, 0, root).data().toString();
        return captions;
    }
    void Select(const QModelIndex& source) {
        form->Tree().selectionModel()->select(
            form->TreeProxy().mapFromSource(source),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    test::TRecordingBus bus;
    TModule* relay;
    TModule* dynamic;
};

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

}  // namespace
}  // namespace kalmor
