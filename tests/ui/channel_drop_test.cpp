/*
 * Tests how a drop of one channel onto another is decided and carried out: DecideDrop alone on a
 * module of synthetic channels, the tree model's canDropMimeData and dropMimeData with mime data
 * the model produced, and a whole drag sent to the tree view's viewport. Only a copy drop onto
 * another button is carried out; it asks first, and a declined question leaves actions and the
 * project's modified flag unchanged. Move drops get roles from DecideDrop, but the model and the
 * view still refuse them.
 */
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTreeView>

#include "model/channel_action.h"
#include "ui/nav_tree_fixture.h"
#include "ui/navigation/channel_drop.h"

namespace kalmor {
namespace {

using test::NavTreeTest;

// Channels of every kind of role the decision tells apart.
class ChannelDropTest : public NavTreeTest {
protected:
    // Two buttons that can only control, two relays that can only be controlled and two channels
    // that can be either, each under a distinct name so Named can find it.
    ChannelDropTest()
        : channels(test::NewTestModule(
              TModuleType::KXBTN8,
              {{},
               {},
               {{TChannelType::chPushButton, 0x01, test::kInitiator, "Button A"},
                {TChannelType::chPushButton, 0x02, test::kInitiator, "Button B"},
                {TChannelType::chRelay, 0x04, test::kSubject, "Relay A"},
                {TChannelType::chRelay, 0x08, test::kSubject, "Relay B"},
                {TChannelType::chRelay, 0x10, test::kBoth, "Both A"},
                {TChannelType::chRelay, 0x20, test::kBoth, "Both B"}}})) {}

    // Linear search by name; a name not on the module gives nullptr, which would make the role
    // expectations compare against null.
    TChannel* Named(const char* name) const {
        for (const auto& channel : channels->Channels())
            if (channel->Name() == QLatin1String(name)) return channel.get();
        return nullptr;
    }

    // Owned by the fixture for the whole test, so the channel pointers from Named stay valid.
    std::unique_ptr<test::TTestModule> channels;
};

// A copy is accepted only between two different pure initiators and chooses no roles. A move needs
// one side that can be controlled and another that can control; for "Relay A" onto "Button A" the
// relay becomes the subject whatever its place in the drag.
TEST_F(ChannelDropTest, TheDecisionAcceptsAndChoosesRoles) {
    struct Case {
        TDropKind kind;
        const char* dragged;
        const char* target;
        bool accepted;
        const char* subject;
        const char* initiator;
    };
    const Case cases[] = {
        {TDropKind::dkCopy, "Button A", "Relay A", false, nullptr, nullptr},
        {TDropKind::dkCopy, "Button A", "Button B", true, nullptr, nullptr},
        {TDropKind::dkCopy, "Button A", "Button A", false, nullptr, nullptr},
        {TDropKind::dkCopy, "Both A", "Both B", false, nullptr, nullptr},
        {TDropKind::dkMove, "Button A", "Relay A", true, "Relay A", "Button A"},
        // Dropped on a button, the relay is the one controlled.
        {TDropKind::dkMove, "Relay A", "Button A", true, "Relay A", "Button A"},
        {TDropKind::dkMove, "Button A", "Button A", false, nullptr, nullptr},
        {TDropKind::dkMove, "Button A", "Button B", false, nullptr, nullptr},
        {TDropKind::dkMove, "Relay A", "Relay B", false, nullptr, nullptr},
        // A target that can be either is controlled, unless the dragged one cannot control.
        {TDropKind::dkMove, "Both A", "Both B", true, "Both B", "Both A"},
        {TDropKind::dkMove, "Button A", "Both A", true, "Both A", "Button A"},
        {TDropKind::dkMove, "Relay A", "Both A", true, "Relay A", "Both A"},
        {TDropKind::dkMove, "Both A", "Relay A", true, "Relay A", "Both A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.kind == TDropKind::dkCopy ? "copy " : "move ")
                                        << c.dragged << " onto " << c.target);
        // Each case runs on the same channels, since DecideDrop is expected only to decide and not
        // to change them.
        const TDropDecision decision = DecideDrop(Named(c.dragged), Named(c.target), c.kind);
        EXPECT_EQ(decision.accepted, c.accepted);
        // A rejected drop and an accepted copy both leave subject and initiator null.
        EXPECT_EQ(decision.subject, c.subject ? Named(c.subject) : nullptr);
        EXPECT_EQ(decision.initiator, c.initiator ? Named(c.initiator) : nullptr);
    }
    // A drop with no dragged channel is refused.
    EXPECT_FALSE(DecideDrop(nullptr, Named("Relay A"), TDropKind::dkMove).accepted);
}

// A copy drop gives the target button every action the dragged one starts; where the target
// already controls a subject, only the code changes.
TEST_F(NavTreeTest, ACopyDropCopiesTheButtonsActionsAfterAsking) {
    // Before the copy, porch and kitchen are controlled by the dragged button with codes 3 and 2,
    // and kitchen already by the target with code 1 and Param1 7.
    TModule* buttons = Add(TModuleType::KXBTN8, 0x05, 0, 0x0105, QStringLiteral("Hall"));
    TChannel* dragged = buttons->Channels().Items(0);
    TChannel* target = buttons->Channels().Items(1);
    TChannel* porch = relay->Channels().Items(0);
    TChannel* kitchen = dynamic->Channels().Items(0);
    porch->Actions().AddOrUpdate(dragged, 3);
    kitchen->Actions().AddOrUpdate(dragged, 2);
    // Kept so the test can see that the copy updates this action in place instead of adding a
    // second one.
    TChannelAction* existing = kitchen->Actions().AddOrUpdate(target, 1);
    existing->SetParam1(7);
    TNavTreeModel& tree = form->TreeModel();
    const QModelIndex from = tree.IndexOf(dragged);
    const QModelIndex onto = tree.IndexOf(target);
    // Both columns of the dragged row are given, as a row selection across the tree would.
    std::unique_ptr<QMimeData> data(tree.mimeData({from, from.siblingAtColumn(1)}));
    ASSERT_NE(data, nullptr);

    EXPECT_FALSE(tree.canDropMimeData(data.get(), Qt::CopyAction, -1, -1, tree.IndexOf(porch)))
        << "a button's actions onto a relay";
    EXPECT_FALSE(tree.canDropMimeData(data.get(), Qt::CopyAction, -1, -1, from)) << "onto itself";
    // Row 0 and column 0 place the drop between rows; only -1, -1 is a drop onto the item.
    EXPECT_FALSE(tree.canDropMimeData(data.get(), Qt::CopyAction, 0, 0, onto)) << "between rows";
    EXPECT_FALSE(tree.canDropMimeData(data.get(), Qt::MoveAction, -1, -1, tree.IndexOf(porch)))
        << "a move drop waits for the action editor";
    QMimeData foreign;
    // Data in the model's own format that the model did not produce for a channel it knows is
    // refused.
    foreign.setData(tree.mimeTypes().constFirst(), "1:2:3");
    EXPECT_FALSE(tree.canDropMimeData(&foreign, Qt::CopyAction, -1, -1, onto));
    ASSERT_TRUE(tree.canDropMimeData(data.get(), Qt::CopyAction, -1, -1, onto));

    // Cleared so that the checks below show only an accepted copy marks the project as modified.
    form->Project().SetModified(false);
    messages.Answer(QMessageBox::No);
    // The drop itself reports success; the confirmation is checked only after posted events have
    // been delivered.
    EXPECT_TRUE(tree.dropMimeData(data.get(), Qt::CopyAction, -1, -1, onto));
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(messages.Calls().size(), 1u);
    EXPECT_EQ(messages.Calls()[0].text,
              QStringLiteral("Are you sure you want to copy all actions to this channel?"));
    EXPECT_EQ(target->Actions().Count(), 1) << "declined";
    EXPECT_FALSE(form->Project().Modified());

    messages.Answer(QMessageBox::Yes);
    tree.dropMimeData(data.get(), Qt::CopyAction, -1, -1, onto);
    QCoreApplication::sendPostedEvents();
    // Worked through: the target now takes part in two actions, the kitchen one updated from code
    // 1 to 2 with Param1 still 7, and a new porch action with code 3, so porch has 2 and kitchen
    // stays at 2.
    EXPECT_EQ(target->Actions().Count(), 2);
    EXPECT_EQ(porch->Actions().Count(), 2);
    ASSERT_EQ(kitchen->Actions().Count(), 2) << "the target's action is updated, not doubled";
    EXPECT_EQ(existing->Code(), 2);
    EXPECT_EQ(existing->Param1(), 7) << "parameters are not copied";
    EXPECT_EQ(porch->Actions().Items(1)->Initiator(), target);
    EXPECT_EQ(porch->Actions().Items(1)->Code(), 3);
    EXPECT_TRUE(form->Project().Modified());

    // The dragged module removed before the drop lands: nothing to drop.
    form->Project().Modules().Delete(buttons);
    // The mime data still names a channel of the deleted module, so the drop is refused.
    EXPECT_FALSE(tree.canDropMimeData(data.get(), Qt::CopyAction, -1, -1,
                                      tree.IndexOf(relay->Channels().Items(0))));
}

// The same through the tree itself: a drag entering over the target and dropped with Ctrl held.
TEST_F(NavTreeTest, TheTreeTakesACopyDropOnAChannel) {
    TModule* buttons = Add(TModuleType::KXBTN8, 0x05, 0, 0x0105, QStringLiteral("Hall"));
    TChannel* dragged = buttons->Channels().Items(0);
    TChannel* target = buttons->Channels().Items(1);
    relay->Channels().Items(0)->Actions().AddOrUpdate(dragged, 3);
    form->resize(1000, 700);
    form->show();
    QTreeView& view = form->Tree();
    view.expandAll();
    QCoreApplication::processEvents();
    // The view works on proxy indexes, so each source index is mapped through the tree proxy.
    const auto node = [this](const TChannel* channel) {
        return form->TreeProxy().mapFromSource(form->TreeModel().IndexOf(channel));
    };
    std::unique_ptr<QMimeData> data(form->TreeProxy().mimeData({node(dragged)}));
    ASSERT_NE(data, nullptr);
    const QPoint at = view.visualRect(node(target)).center();
    // Builds the event at the target's centre with Ctrl held and the given proposed action, sends
    // it to the viewport and reports whether the view accepted it.
    const auto send = [&](QEvent::Type type, Qt::DropAction action) {
        if (type == QEvent::Drop) {
            QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                            Qt::ControlModifier);
            drop.setDropAction(action);
            QCoreApplication::sendEvent(view.viewport(), &drop);
            return drop.isAccepted();
        }
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                            Qt::ControlModifier, type);
        move.setDropAction(action);
        QCoreApplication::sendEvent(view.viewport(), &move);
        return move.isAccepted();
    };
    // The enter event only starts the drag; acceptance is judged on the move and drop events that
    // follow.
    send(QEvent::DragEnter, Qt::MoveAction);
    EXPECT_FALSE(send(QEvent::DragMove, Qt::MoveAction)) << "no move drops yet";
    EXPECT_TRUE(send(QEvent::DragMove, Qt::CopyAction));
    messages.Answer(QMessageBox::Yes);
    EXPECT_TRUE(send(QEvent::Drop, Qt::CopyAction));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(messages.Calls().size(), 1u);
    ASSERT_EQ(target->Actions().Count(), 1);
    EXPECT_EQ(target->Actions().Items(0)->Subject(), relay->Channels().Items(0));
    // A copy drop leaves the dragged channel on its module; the button module still has its eight
    // channels.
    EXPECT_EQ(buttons->Channels().Count(), 8) << "the dragged row stays where it was";
}

}  // namespace
}  // namespace kalmor
