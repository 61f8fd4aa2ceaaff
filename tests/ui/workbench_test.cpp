// The frame and its features: layouts against the registered commands, keys and accelerators,
// the shortcut-keys page, lifetimes of what refers to the project, reports after notifications,
// settings that cannot stop the program, and a feature added without touching the frame.
#include <functional>
#include <map>
#include <set>
#include <utility>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QShortcut>
#include <QTabWidget>
#include <QTcpServer>
#include <QTreeView>

#include "bus/tcp_bus.h"
#include "model/channel_action.h"
#include "model/families/buttons.h"
#include "ui/actions/actions_page.h"
#include "ui/bus/bus_error_form.h"
#include "ui/bus/connection_dialog.h"
#include "ui/bus/logging_page.h"
#include "ui/frame/features.h"
#include "ui/frame/help_window.h"
#include "ui/frame/layouts.h"
#include "ui/nav_tree_fixture.h"
#include "ui/transfer/memory_transfer_dialog.h"
#include "ui/transfer/scan_progress_dialog.h"
#include "ui/transfer/synchronization_form.h"

namespace kalmor {
namespace {

using test::MainFormTest;
using test::NavTreeTest;

// Every name the layouts hold: menus, pop-up menus and the three bars.
QStringList LayoutNames() {
    // Collects every item of every menu layout and all three bar layouts. Separators ("-") and
    // repeats are removed, so each name is checked once.
    QStringList names;
    for (const TMenuLayout& layout : MenuLayouts())
        for (const char* item : layout.items) names << QString::fromLatin1(item);
    names << MainBarLayout() << ProjectBarLayout() << ActionsBarLayout();
    names.removeAll(QStringLiteral("-"));
    names.removeDuplicates();
    return names;
}

// A menu named inside another layout is a submenu and counts as known without being a command.
bool IsLayoutMenu(const QString& name) {
    for (const TMenuLayout& layout : MenuLayouts())
        if (name == QLatin1String(layout.name)) return true;
    return false;
}

// Every layout name must be exactly one of registered or still to come. Every name still to come
// must also appear in some layout, so the to-come list cannot keep stale names.
TEST_F(MainFormTest, EveryNameInALayoutIsRegisteredOrStillToCome) {
    const QStringList toCome = CommandsToCome();
    for (const QString& name : LayoutNames()) {
        SCOPED_TRACE(name.toStdString());
        const bool known = form->Commands().Knows(name) || IsLayoutMenu(name);
        // EXPECT_NE on two booleans passes only when exactly one of them is true.
        EXPECT_NE(known, toCome.contains(name))
            << (known ? "registered, yet listed as to come" : "neither registered nor to come");
    }
    for (const QString& name : toCome)
        EXPECT_TRUE(LayoutNames().contains(name)) << name.toStdString() << " is in no layout";
}

// Where a key acts: the widget it is bound to, or the whole window.
struct TBoundKey {
    QKeySequence key;
    const QWidget* scope;
    QString name;
};

// Gathers the shortcuts of the window's actions and its QShortcut objects, each with the widget it
// acts in.
std::vector<TBoundKey> BoundKeys(const QWidget& window) {
    std::vector<TBoundKey> keys;
    // A window-wide context, or an owner that is not a widget, scopes the key to the whole window;
    // any other context scopes it to the owning widget.
    const auto scopeOf = [&window](const QObject* owner, Qt::ShortcutContext context) {
        const auto* widget = qobject_cast<const QWidget*>(owner);
        return context == Qt::WindowShortcut || widget == nullptr ? &window : widget;
    };
    for (const QAction* action : window.findChildren<QAction*>())
        for (const QKeySequence& key : action->shortcuts())
            keys.push_back(
                {key, scopeOf(action->parent(), action->shortcutContext()), action->objectName()});
    // A QShortcut whose parent belongs to another top-level window acts there, so it is left out
    // of this window's list.
    for (const QShortcut* shortcut : window.findChildren<QShortcut*>()) {
        const auto* owner = qobject_cast<const QWidget*>(shortcut->parent());
        if (owner != nullptr && owner->window() == &window)
            keys.push_back({shortcut->key(), scopeOf(shortcut->parent(), shortcut->context()),
                            shortcut->parent()->objectName()});
    }
    return keys;
}

// True when the two are the same widget or the outer one contains the inner one.
bool Contains(const QWidget* outer, const QWidget* inner) {
    return outer == inner || outer->isAncestorOf(inner);
}

// Two bindings of one key whose places overlap make the key do nothing at all.
TEST_F(MainFormTest, NoKeyIsBoundTwiceWhereItActs) {
    // Each pair is checked once, j after i. Two equal keys clash when one scope contains the
    // other: for example Delete bound on the tree and Delete bound on the whole window, since the
    // window contains the tree.
    const std::vector<TBoundKey> keys = BoundKeys(*form);
    ASSERT_FALSE(keys.empty());
    for (size_t i = 0; i < keys.size(); ++i) {
        for (size_t j = i + 1; j < keys.size(); ++j) {
            if (keys[i].key != keys[j].key) continue;
            EXPECT_FALSE(Contains(keys[i].scope, keys[j].scope) ||
                         Contains(keys[j].scope, keys[i].scope))
                << keys[i].key.toString().toStdString() << ": " << keys[i].name.toStdString()
                << " and " << keys[j].name.toStdString();
        }
    }
}

// The letter after a single '&'; none for a text without one.
QChar Accelerator(const QString& text) {
    // The loop stops one short of the end, so a final lone '&' marks nothing. A "&&" is a literal
    // ampersand and is skipped as a pair: "Save && &Close" gives 'c'.
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        // Lowered so that Alt+S and Alt+s count as the same key.
        return text[i + 1].toLower();
    }
    return {};
}

// Every accelerator a window's own buttons, labels, group boxes and tabs carry, with the text.
std::vector<std::pair<QChar, QString>> Accelerators(const QWidget& window) {
    std::vector<std::pair<QChar, QString>> found;
    const auto add = [&found](const QString& text) {
        if (const QChar key = Accelerator(text); !key.isNull()) found.emplace_back(key, text);
    };
    // Buttons must belong to this very window and not be hidden. A label's '&' counts only when it
    // has a buddy for the key to move focus to.
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (button->window() == &window && !button->isHidden()) add(button->text());
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (label->buddy() != nullptr) add(label->text());
    for (const QGroupBox* group : window.findChildren<QGroupBox*>()) add(group->title());
    for (const QTabWidget* tabs : window.findChildren<QTabWidget*>())
        for (int t = 0; t < tabs->count(); ++t) add(tabs->tabText(t));
    return found;
}

// The first text keeps the key; any later text with the same key fails and names both texts.
void ExpectUniqueAccelerators(const QWidget& window, const char* name) {
    SCOPED_TRACE(name);
    std::map<QChar, QString> seen;
    for (const auto& [key, text] : Accelerators(window)) {
        const auto [at, added] = seen.emplace(key, text);
        EXPECT_TRUE(added) << "Alt+" << QString(key).toStdString() << ": "
                           << at->second.toStdString() << " and " << text.toStdString();
    }
}

// Gives the connection dialog a USB monitor that reports nothing.
class NoUsb : public TUsbMonitor {
public:
    int Descriptor() const override { return -1; }
    std::vector<TUsbNotice> Collect() override { return {}; }
};

TEST_F(MainFormTest, AcceleratorsAreUniqueWithinEachWindow) {
    TConnectionDialog connection(settings, std::make_unique<NoUsb>(),
                                 [] { return std::vector<TPortDescription>{}; });
    TSynchronizationForm sync(form->Project(), settings);
    TBusErrorForm busError;
    TMemoryTransferDialog transfer;
    TScanProgressDialog scan(form->Project());
    TAboutBox about;
    const std::pair<const QWidget*, const char*> windows[] = {
        {&connection, "connection"},       {&sync, "synchronize"}, {&busError, "bus error"},
        {&transfer, "transfer"},           {&scan, "scan"},        {&about, "about"},
        {&Bus().LoggingPage(), "logging"},
    };
    // Each window is checked on its own, since the same key may be reused in different windows.
    for (const auto& [window, name] : windows) ExpectUniqueAccelerators(*window, name);
}

// The key texts of the shortcut-keys page, as the page writes them.
QStringList PageKeys() {
    // Reads the page from the resources by its topic number and takes every cell of class "key".
    QFile page(QStringLiteral(":/help/%1.html").arg(THelpWindow::kShortcutKeysTopic));
    EXPECT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    QStringList keys;
    const QRegularExpression cell(QStringLiteral("<td class=\"key\">([^<]*)</td>"));
    for (const QRegularExpressionMatch& match : cell.globalMatch(html))
        keys << match.captured(1).replace(QStringLiteral("&minus;"), QStringLiteral("-"));
    return keys;
}

// Keys a view handles itself rather than through a command, each checked where it acts.
TEST_F(NavTreeTest, TheShortcutKeysPageNamesExactlyTheKeysThatWork) {
    // Collects the text of every command that has a key, as QKeySequence writes it.
    QStringList registered;
    for (const QString& name : form->Commands().Names())
        if (const TCommand* command = form->Commands().Find(name); !command->key.isEmpty())
            registered << command->key.toString();
    // These keys are handled by the tree view itself and have no command.
    const QStringList viewKeys = {"Delete", "Alt+Keypad +", "Alt+Keypad -"};
    const QStringList page = PageKeys();
    // Both directions are checked: no working key may be missing from the page, and no listed key
    // may do nothing.
    for (const QString& key : registered)
        EXPECT_TRUE(page.contains(key)) << key.toStdString() << " is missing from the page";
    for (const QString& key : page)
        EXPECT_TRUE(registered.contains(key) || viewKeys.contains(key))
            << key.toStdString() << " is on the page but does nothing";

    // The view keys do what the page says: Delete in the tree asks to remove the module, Alt
    // with the keypad's plus raises a button's response time.
    Select(form->TreeModel().IndexOf(relay));
    // No keeps the module, so the later part of the test still has it.
    messages.Answer(QMessageBox::No);
    QTest::keyClick(&form->Tree(), Qt::Key_Delete);
    ASSERT_EQ(messages.Calls().size(), 1u);
    EXPECT_TRUE(messages.Calls()[0].text.startsWith(QStringLiteral("Remove module")));
    TModule* buttons = Add(TModuleType::KXBTN8, 0x05, 0, 0x0105, QStringLiteral("Hall"));
    auto* button = dynamic_cast<TPushButton*>(buttons->Channels().Items(0));
    ASSERT_NE(button, nullptr);
    Select(form->TreeModel().IndexOf(button));
    // One press of Alt with the keypad's plus must give a response time of 1.
    QTest::keyClick(&form->Tree(), Qt::Key_Plus, Qt::AltModifier | Qt::KeypadModifier);
    EXPECT_EQ(button->ResponseTime(), 1);
}

// A window that shows the project, as a feature would track it.
QPointer<QWidget> OpenTrackedWindow(TMainForm& form, TChannel* channel) {
    // A top-level window owned by the form whose label reads the channel's name on every reset of
    // the actions model. If the window outlived the channel, that reset would read freed memory,
    // so tracking must close it first.
    auto* window = new QWidget(&form, Qt::Window);
    auto* label = new QLabel(window);
    QObject::connect(&form.ActionsModel(), &QAbstractItemModel::modelReset, label,
                     [label, channel] { label->setText(channel->Name()); });
    form.TrackProjectWindow(window);
    window->show();
    return window;
}

TEST_F(MainFormTest, ATrackedWindowClosesWithTheProjectAndWithTheMainWindow) {
    // Both loop turns reopen the same copied file, so each starts from the same project.
    const QString file = Copy("project_basic.kdp", QStringLiteral("basic.kdp"));
    for (const bool closeProject : {true, false}) {
        SCOPED_TRACE(closeProject ? "project closed" : "main window destroyed");
        form->OpenProjectFile(file);
        ASSERT_TRUE(form->Project().IsOpen());
        TModule* module = form->Project().Modules().Items(0);
        ASSERT_FALSE(module->Channels().Count() == 0);
        QPointer<QWidget> window = OpenTrackedWindow(*form, module->Channels().Items(0));
        form->SelectNodeOf(module);
        // Clearing the modified flag lets CloseProject close without asking to save.
        form->Project().SetModified(false);
        if (closeProject)
            ASSERT_TRUE(form->CloseProject());
        else
            form.reset();  // ASan: nothing may touch the project after it went
        // The QPointer becomes null only if the window was really destroyed, not merely hidden.
        EXPECT_TRUE(window.isNull());
    }
}

// Deleting an action and removing its module while the overview shows and selects it: the
// overview's selection never names what went, and nothing reads freed memory.
TEST_F(NavTreeTest, TheOverviewNeverNamesADeletedAction) {
    // Gives the porch channel two actions, one from each of the first two buttons, and selects the
    // first action row of the first group.
    TModule* buttons = Add(TModuleType::KXBTN8, 0x05, 0, 0x0105, QStringLiteral("Hall"));
    TChannel* porch = relay->Channels().Items(0);
    porch->Actions().AddOrUpdate(buttons->Channels().Items(0), 1);
    porch->Actions().AddOrUpdate(buttons->Channels().Items(1), 2);
    Select(form->TreeModel().IndexOf(porch));
    QTreeView& overview = form->ActionsPage().View();
    const QModelIndex group = form->ActionsModel().index(0, 0);
    overview.selectionModel()->select(
        form->ActionsModel().index(0, 0, group),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    TChannelAction* selected = form->SelectedAction();
    ASSERT_NE(selected, nullptr);

    // Deleted behind the overview's back, as a transfer or another window would.
    TChannelActions::DeleteAction(selected);
    // The form's selection must drop the action the moment it is deleted, not later.
    EXPECT_EQ(form->SelectedAction(), nullptr);
    EXPECT_TRUE(OverviewListsOnlyLiveActions());
    // One action remains, so a row is still there to select for the module deletion below.
    ASSERT_EQ(form->ActionsModel().rowCount(form->ActionsModel().index(0, 0)), 1);

    overview.selectionModel()->select(
        form->ActionsModel().index(0, 0, form->ActionsModel().index(0, 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_NE(form->SelectedAction(), nullptr);
    form->Project().Modules().Delete(buttons);  // the action's initiator goes, and the action
    EXPECT_EQ(form->SelectedAction(), nullptr);
    EXPECT_TRUE(OverviewListsOnlyLiveActions());
    // The overview's rows disappear only once posted events are delivered, so the count is checked
    // after that.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(form->ActionsModel().rowCount(), 0);
}

// Every setting the program reads holds a value of another type: the window still comes up,
// one warning names them all, and the file keeps what it had.
TEST(SettingsOfTheWrongType, StartTheWindowWithOneWarning) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    // Each setting is written as the string "yes", which is not the type the program reads it as.
    const QStringList names = {"AutoWrite", "Remote", "IntelligentTransfer", "ColumnWidth0",
                               "ColumnWidth1"};
    {
        // Scoped so the store is written to the file before the bytes are taken as the baseline.
        QSettings store(file, QSettings::IniFormat);
        for (const QString& name : names) store.setValue(name, QStringLiteral("yes"));
    }
    const QByteArray before = test::ReadFile(file);
    test::TScriptedMessages messages;
    TApplicationSettings settings(file);
    auto form = std::make_unique<TMainForm>(settings);
    // The warning must be posted, not shown inside the constructor, so it appears only after
    // delivery below.
    EXPECT_TRUE(messages.Calls().empty()) << "nothing shown inside the constructor";
    messages.Answer(QMessageBox::Ok);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(messages.Calls().size(), 1u) << messages.Texts().toStdString();
    EXPECT_EQ(messages.Calls()[0].style, TMessageStyle::msWarning);
    for (const QString& name : names)
        EXPECT_TRUE(messages.Calls()[0].text.contains(QStringLiteral("\"%1\"").arg(name)))
            << name.toStdString();
    form.reset();
    // Destroying the form must leave the file byte for byte as it was, so the bad values are never
    // overwritten.
    EXPECT_EQ(test::ReadFile(file), before) << "nothing rewritten";
}

// Notes, at each box, whether the transport is still telling its listeners of the failure: a
// listener registered after the window's is the last one told.
class TRecordingMessages : public test::TScriptedMessages {
public:
    // Notes whether the notification is still running at each box, then answers as the scripted
    // base does.
    QMessageBox::StandardButton Message(
        TMessageStyle style, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons, const QString& detail,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) override {
        insideNotification.push_back(notifying);
        return TScriptedMessages::Message(style, title, text, buttons, detail, defaultButton);
    }
    bool notifying = false;
    std::vector<bool> insideNotification;
};

TEST(ConnectionRefused, IsReportedAfterTheTransportsNotificationReturned) {
    QTemporaryDir dir;
    TApplicationSettings settings(dir.filePath(QStringLiteral("settings.ini")));
    settings.SetAutoWrite(false);
    TRecordingMessages messages;
    TMainForm form(settings);
    form.Project().SetFileName(dir.filePath(QStringLiteral("p.kdp")));
    form.Project().CreateNew(true);
    // A port nobody listens on: the system refuses at once.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int port = probe.serverPort();
    probe.close();
    TBusLink last;
    // Added after the window's own listener, so when it runs every earlier listener has been told.
    last.OnConnectFailed = [&messages](TAbstractBus*, const QString&) {
        messages.notifying = false;  // every listener before this one has been told
    };
    form.Project().TcpBus()->AddLink(&last);
    messages.Answer(QMessageBox::Ok);
    // Set just before connecting, so any box shown while listeners are still being told records
    // true.
    messages.notifying = true;
    form.Feature<TBusFeature>()->Connect({true, {}, QStringLiteral("127.0.0.1"), port});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.insideNotification.empty(); }, 10000));
    // Exactly one box, shown only after the last listener ran.
    EXPECT_EQ(messages.insideNotification, std::vector<bool>{false});
    EXPECT_TRUE(messages.Calls()[0].text.startsWith(QStringLiteral("Could not connect.")));
    // The link is removed before `last` goes out of scope.
    form.Project().TcpBus()->RemoveLink(&last);
    form.Project().SetModified(false);
}

// A feature of a test: a command in the Help menu with a key, and a help page of its own.
void RegisterTrial(TWorkbench& workbench) {
    // Registers actTrial, placed in the Help menu with Ctrl+Shift+F12. Its handler opens help
    // topic 9990 through the workbench the feature was given.
    workbench.Commands().Register({"actTrial",
                                   "&Trial",
                                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12),
                                   {},
                                   {},
                                   [&workbench] { workbench.ShowHelp(9990); },
                                   nullptr,
                                   "mnuHelp"});
}

TEST(TrialFeature, AddsACommandMenuPlaceKeyAndHelpPageWithoutTheFrame) {
    QTemporaryDir dir;
    TApplicationSettings settings(dir.filePath(QStringLiteral("settings.ini")));
    test::TScriptedMessages messages;
    // The standard features plus the trial, handed to the form in place of its defaults.
    std::vector<TFeatureRegistration> features = Features();
    features.push_back(RegisterTrial);
    TMainForm form(settings, nullptr, features);
    QMenu* help = form.Commands().Menu(QStringLiteral("mnuHelp"));
    ASSERT_NE(help, nullptr);
    QAction* trial = form.Commands().Action(QStringLiteral("actTrial"));
    ASSERT_NE(trial, nullptr);
    EXPECT_TRUE(help->actions().contains(trial));
    EXPECT_EQ(trial->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12));
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(form.HelpWindow().isVisible());
    // The trial's own topic must be shown and not the help index.
    EXPECT_EQ(form.HelpWindow().CurrentTopic(), 9990) << "the trial's own page, not the index";
}

// A question whose yes destroys work takes No as its default, and says what goes.
TEST_F(NavTreeTest, DestructiveQuestionsDefaultToNoAndCountWhatGoes) {
    // Button 0 drives two actions on the relay's channels and button 1 drives one on the dynamic
    // module's, giving the 3 actions of 2 channels that both details must count.
    TModule* buttons = Add(TModuleType::KXBTN8, 0x05, 0, 0x0105, QStringLiteral("Hall"));
    relay->Channels().Items(0)->Actions().AddOrUpdate(buttons->Channels().Items(0), 1);
    relay->Channels().Items(1)->Actions().AddOrUpdate(buttons->Channels().Items(0), 2);
    dynamic->Channels().Items(0)->Actions().AddOrUpdate(buttons->Channels().Items(1), 1);
    Select(form->TreeModel().IndexOf(buttons));
    const struct {
        std::function<void()> ask;
        QString text;
        QString detail;
    } questions[] = {
        {[this] { QTest::keyClick(&form->Tree(), Qt::Key_Delete); },
         QStringLiteral("Remove module 'Hall' from this project?"),
         QStringLiteral("This also removes 3 action(s) of other modules.")},
        {[this] { form->Commands().Trigger(QStringLiteral("actClearActions")); },
         QStringLiteral("Remove all actions?"),
         QStringLiteral("This removes 3 action(s) of 2 channel(s).")},
    };
    for (const auto& question : questions) {
        SCOPED_TRACE(question.text.toStdString());
        messages.Clear();
        messages.Answer(QMessageBox::No);
        question.ask();
        ASSERT_EQ(messages.Calls().size(), 1u);
        EXPECT_EQ(messages.Calls()[0].text, question.text);
        EXPECT_EQ(messages.Calls()[0].detail, question.detail);
        EXPECT_EQ(messages.Calls()[0].defaultButton, QMessageBox::No);
        const test::TRecordedMessage& call = messages.Calls()[0];
        const auto box =
            TDialogMessageService::MakeBox(call.style, call.title, call.text, call.buttons,
                                           call.detail, nullptr, call.defaultButton);
        // The box built from the recorded call must have No as its default button, so Enter
        // declines.
        EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No))
            << "Enter keeps the work";
    }
    // Both questions were answered No, so every module and the relay's action remain.
    EXPECT_EQ(form->Project().Modules().Count(), 3);
    EXPECT_EQ(relay->Channels().Items(0)->Actions().Count(), 1);
}

}  // namespace
}  // namespace kalmor
