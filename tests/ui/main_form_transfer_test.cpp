/*
 * Drives the main window end to end against a demo installation simulated inside the test and
 * reached over TCP on localhost. The fixture connects in its constructor and records in
 * `connected` whether the link came up, which each test asserts first. Modal windows and message
 * boxes are scripted ahead of time: each PlayDialog queues a handler for the next window that
 * opens and each Answer queues the reply to the next message box, consumed in opening order, so
 * the queue has to be filled before the command is triggered. A TBusLink attached to the project's
 * TCP bus counts outgoing requests per address, and memory images are checked against the
 * simulator's own "mem" output.
 */
#include <algorithm>
#include <map>
#include <set>

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "bus/command_names.h"
#include "bus/hex.h"
#include "bus/tcp_bus.h"
#include "model/channel.h"
#include "model/channel_action.h"
#include "model/families/relays.h"
#include "model/module.h"
#include "model/module_type.h"
#include "sim/embedded.h"
#include "ui/main_form_fixture.h"
#include "ui/navigation/nav_tree_model.h"
#include "ui/transfer/memory_transfer_dialog.h"
#include "ui/transfer/scan_progress_dialog.h"
#include "ui/transfer/synchronization_form.h"

namespace kalmor {
namespace {

using test::MainFormTest;

// A window with a new, empty project, connected over TCP to the demo installation running
// inside the test.
class MainFormSimTest : public MainFormTest {
protected:
    // The window is shown first so its widgets can take clicks, and the project gets a file name
    // inside the temporary folder before a new project is created in it.
    MainFormSimTest() {
        form->show();
        TProject& project = form->Project();
        project.SetFileName(Path(QStringLiteral("site.kdp")));
        project.CreateNew(true);
        TBusFeature::TConnectionChoice choice;
        choice.tcp = true;
        choice.host = QStringLiteral("127.0.0.1");
        choice.tcpPort = sim->Port();
        Bus().Connect(choice);
        // Waits up to 10 seconds for the project to report the connection; on a time-out
        // `connected` stays false and each test fails on its first assertion instead of the
        // constructor failing.
        connected = QTest::qWaitFor([&] { return project.Connected(); }, 10000);
    }

    // Plays a progress window through its own modal loop until it ends by itself.
    static std::function<int(QDialog&)> RunToTheEnd() {
        // Returning what exec returns lets the dialog's own modal loop run the scan or transfer to
        // completion and passes its result back to the scripted messages.
        return [](QDialog& dialog) { return dialog.exec(); };
    }

    // "AA TYPE BUILD SERIAL" of each module of the project, in address order, as the simulator's
    // list writes its own.
    QStringList ProjectList() const {
        // The pointers are copied so they can be sorted by address without touching the project's
        // order, which makes the lines comparable with the simulator's sorted list.
        std::vector<const TModule*> modules(form->Project().Modules().begin(),
                                            form->Project().Modules().end());
        std::sort(modules.begin(), modules.end(),
                  [](auto* a, auto* b) { return a->Address() < b->Address(); });
        QStringList lines;
        for (const TModule* m : modules)
            lines << QStringLiteral("%1 %2 %3 %4")
                         .arg(Hex(m->Address(), 2), ModuleTypeName(m->TypeId()), Hex(m->Build(), 4),
                              Hex(m->Serial(), 4));
        return lines;
    }

    // Scans the bus into the project, then reads every module through Sync.
    void ScanAndReadAll() {
        // The scan's progress window must be queued before the scan is triggered, otherwise it
        // would open with no handler.
        messages.PlayDialog(RunToTheEnd());
        ASSERT_TRUE(Enabled("actScan"));
        Trigger("actScan");
        Synchronize("btnRead");
    }
    // Sync with every module ticked, the given button, OK to its question, the transfer run to
    // its end.
    void Synchronize(const char* button, bool changedOnly = false) {
        // Queue order matters: the Ok answers the question asked before the transfer, the first
        // PlayDialog handles the Synchronize window and the second the transfer window that its
        // button opens.
        messages.Answer(QMessageBox::Ok);
        messages.PlayDialog([=, this](QDialog& dialog) {
            dialog.show();  // a hidden button takes no clicks
            // Clicking the button runs the question and the whole transfer in nested modal loops,
            // so when the click returns the transfer has ended.
            QTest::mouseClick(dialog.findChild<QPushButton*>("btnSelectAll"), Qt::LeftButton);
            // setChecked rather than a click, so the box ends in the wanted state whatever it was
            // before.
            dialog.findChild<QCheckBox*>("chkIntelligentTransfer")->setChecked(changedOnly);
            QTest::mouseClick(dialog.findChild<QPushButton*>(button), Qt::LeftButton);
            // Checked while the Synchronize window is still open, before anything after the
            // transfer can refill the overview.
            overviewLiveAfterSync = OverviewListsOnlyLiveActions();
            dialog.accept();
            return dialog.result();
        });
        messages.PlayDialog(RunToTheEnd());
        ASSERT_TRUE(Enabled("actSynchronize"));
        Trigger("actSynchronize");
        // A handler or answer left over means a window that was expected never opened.
        ASSERT_TRUE(messages.Exhausted());
    }
    QString SimMemory(const TModule* module) {
        // The simulator prints the module's memory over several lines; joined, they compare with
        // the project's Memory().Text().
        return sim->Execute(QStringLiteral("mem %1").arg(Hex(module->Address(), 2))).join("");
    }
    // Counts the requests of the given commands that leave for each address.
    void CountRequests(std::set<std::uint8_t> commands) {
        // Each call starts a fresh count and replaces the callback; packets without a command are
        // not counted.
        requests.clear();
        counter.OnSend = [this, commands](TAbstractBus*, const TPacket& packet) {
            if (packet.HasCommand() && commands.count(packet.Command()) > 0)
                ++requests[packet.Address()];
        };
        // The link stays attached until the test removes it again with RemoveLink.
        form->Project().TcpBus()->AddLink(&counter);
    }
    void CountWrites() { CountRequests({cmd::kWriteMemory, cmd::kWriteMemoryBlock}); }
    // A module changed in the project as an editing command would change it.
    TModule* RenameFirstChannel(std::uint8_t address, const QString& name) {
        // No null check: the caller must name an address the project holds.
        TModule* module = form->Project().Modules().FindByAddress(address);
        module->Channels().Items(0)->SetName(name);
        return module;
    }

    // Default member initializers run before the constructor body, so the simulator is already
    // listening when the constructor reads its port.
    std::unique_ptr<TEmbeddedSimulator> sim = TEmbeddedSimulator::Start(QString());
    bool connected = false;
    bool overviewLiveAfterSync = false;
    TBusLink counter;
    std::map<int, int> requests;
};

TEST_F(MainFormSimTest, ScanFindsEveryModuleOfTheInstallation) {
    ASSERT_TRUE(connected);
    // Scan must never be enabled while the project reports no connection.
    EXPECT_FALSE(Enabled("actScan") && !form->Project().Connected());
    EXPECT_EQ(form->Commands().Action("actScan")->shortcut(), QKeySequence(Qt::Key_F5));
    messages.PlayDialog(RunToTheEnd());
    Trigger("actScan");
    QStringList expected = sim->Execute(QStringLiteral("list"));
    expected.sort();
    EXPECT_EQ(ProjectList(), expected);
    for (const TModule* module : form->Project().Modules()) EXPECT_TRUE(module->Detected());
    EXPECT_TRUE(messages.Exhausted());
    EXPECT_TRUE(messages.Calls().empty()) << messages.Texts().toStdString();
}

// While connected the tree shows each channel's state beside it: a relay the program switches
// shows "On", bold, once the module's report is in; that one row repaints, the model is never
// reset.
TEST_F(MainFormSimTest, TheTreeShowsARelaysStateOnceItsModuleReportsIt) {
    ASSERT_TRUE(connected);
    // The KXREL4 line from the simulator's list gives the address in its first field and the build
    // in its third, both hexadecimal.
    const QStringList list = sim->Execute(QStringLiteral("list"));
    const auto line = std::find_if(list.begin(), list.end(), [](const QString& l) {
        return l.section(' ', 1, 1) == QLatin1String("KXREL4");
    });
    ASSERT_NE(line, list.end());
    std::unique_ptr<TModule> added = CreateModuleOfType(TModuleType::KXREL4);
    added->SetAddress(std::uint8_t(line->section(' ', 0, 0).toInt(nullptr, 16)));
    added->SetBuild(line->section(' ', 2, 2).toInt(nullptr, 16));
    // The module is added directly rather than scanned, so the tree gains only this one relay.
    TModule* module = form->Project().Modules().Add(std::move(added));
    auto* relay = dynamic_cast<TRelay*>(module->Channels().Items(0));
    ASSERT_NE(relay, nullptr);

    TNavTreeModel& tree = form->TreeModel();
    // The type column of the relay's row is where the tree shows the channel's state.
    const QModelIndex state = tree.IndexOf(relay, TNavTreeModel::kTypeColumn);
    EXPECT_EQ(state.data().toString(), "Off");
    EXPECT_FALSE(state.data(Qt::FontRole).value<QFont>().bold());
    // A reset would show here; per-row updates are collected separately so their ranges can be
    // checked.
    QSignalSpy resets(&tree, &QAbstractItemModel::modelReset);
    std::vector<std::pair<QModelIndex, QModelIndex>> changed;
    QObject::connect(
        &tree, &QAbstractItemModel::dataChanged, &tree,
        [&](const QModelIndex& from, const QModelIndex& to) { changed.emplace_back(from, to); });
    // The state is not shown at once: the test waits for the tree's next state tick to repaint the
    // row.
    relay->SwitchRelay(true);
    // The row repaints on the tree's next state tick.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return state.data().toString() == "On" && !changed.empty(); }, 5000));
    EXPECT_TRUE(state.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(state.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
    EXPECT_EQ(resets.count(), 0);
    ASSERT_FALSE(changed.empty());
    // Every dataChanged range must start and end on the relay's row under the same parent.
    for (const auto& [from, to] : changed) {
        EXPECT_EQ(from.parent(), state.parent());
        EXPECT_EQ(from.row(), state.row());
        EXPECT_EQ(to.row(), state.row());
    }
}

TEST_F(MainFormSimTest, ScanIsOfferedOnlyWhileConnected) {
    ASSERT_TRUE(connected);
    EXPECT_TRUE(Enabled("actScan"));
    // Disconnecting alone must turn Scan off.
    Trigger("actDisconnect");
    EXPECT_FALSE(Enabled("actScan"));
}

TEST_F(MainFormSimTest, SyncReadsTheInstallationAndChangedOnlyWritesSendOnlyChanges) {
    ASSERT_TRUE(connected);
    ScanAndReadAll();
    // The test expects the demo installation to hold 20 modules.
    ASSERT_EQ(form->Project().Modules().Count(), 20);
    for (const TModule* module : form->Project().Modules()) {
        SCOPED_TRACE(Hex(module->Address(), 2).toStdString());
        // After the read each image matches the simulator byte for byte and nothing is left marked
        // as changed.
        EXPECT_EQ(module->Memory().Text().toStdString(), SimMemory(module).toStdString());
        EXPECT_EQ(module->Memory().ChangedCount(), 0);
    }
    EXPECT_TRUE(form->Project().Errors().isEmpty())
        << form->Project().Errors().join('\n').toStdString();

    // Read again with a module's actions in the overview: the read replaces them, and the
    // overview, asked before anyone refills it, lists only what the project holds now (ASan
    // watches the actions that went).
    const auto withActions = std::find_if(
        form->Project().Modules().begin(), form->Project().Modules().end(), [](TModule* module) {
            return std::any_of(module->Channels().begin(), module->Channels().end(),
                               [](const auto& channel) { return channel->Actions().Count() > 0; });
        });
    // The first module with any channel action; selecting it fills the overview, so the read that
    // follows has live rows to replace.
    ASSERT_NE(withActions, form->Project().Modules().end());
    form->SelectNodeOf(*withActions);
    ASSERT_GT(form->ActionsModel().rowCount(), 0);
    Synchronize("btnRead");
    EXPECT_TRUE(overviewLiveAfterSync);
    EXPECT_GT(form->ActionsModel().rowCount(), 0) << "refilled afterwards";

    // Renamed after the read so that the changed-only write below has exactly one module with
    // differences.
    TModule* changed = RenameFirstChannel(0x11, QStringLiteral("Porch light"));
    // Counting starts after the read, so only the write's requests are counted.
    CountWrites();
    Synchronize("btnWrite", true);
    // Only address 0x11 may receive writes, and at most four requests.
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_GE(requests[0x11], 1);
    EXPECT_LE(requests[0x11], 4) << "only the blocks holding the new name";
    EXPECT_EQ(SimMemory(changed), changed->Memory().Text());

    // A second changed-only write finds nothing left to send.
    CountWrites();
    Synchronize("btnWrite", true);
    EXPECT_TRUE(requests.empty());
    form->Project().TcpBus()->RemoveLink(&counter);
}

TEST_F(MainFormSimTest, QuickReadReadsTheSelectedModuleOnly) {
    ASSERT_TRUE(connected);
    messages.PlayDialog(RunToTheEnd());
    ASSERT_TRUE(Enabled("actScan"));
    Trigger("actScan");
    TModule* module = form->Project().Modules().FindByAddress(0x11);
    ASSERT_NE(module, nullptr);
    // Quick Read needs a selected module, and nothing is selected yet.
    EXPECT_FALSE(Enabled("actQuickRead")) << "nothing selected";
    form->SelectNodeOf(module);
    ASSERT_TRUE(Enabled("actQuickRead"));
    // An error line from before, so the checks after the read can show that the log was emptied.
    form->Project().AddError(QStringLiteral("an old line"));
    // An action of the module in the overview: the read is going to replace it.
    TChannel* subject = nullptr;
    TChannel* initiator = nullptr;
    // A subject channel of the selected module and an initiator channel of another module; the
    // first found of each is kept.
    for (const TModule* other : form->Project().Modules()) {
        for (const auto& channel : other->Channels()) {
            if (other == module && channel->HasActionType(TActionType::atSubject))
                subject = subject != nullptr ? subject : channel.get();
            if (other != module && channel->HasActionType(TActionType::atInitiator))
                initiator = initiator != nullptr ? initiator : channel.get();
        }
    }
    ASSERT_TRUE(subject != nullptr && initiator != nullptr);
    // Linking them puts a row of this module into the overview, which the read is about to
    // replace.
    subject->Actions().AddOrUpdate(initiator, 1);
    form->RefreshActions();
    ASSERT_GT(form->ActionsModel().rowCount(), 0);
    // The handler checks that the window got the single module, in backup mode and not
    // changed-only, before running it.
    messages.PlayDialog([&](QDialog& dialog) {
        auto& transfer = dynamic_cast<TMemoryTransferDialog&>(dialog);
        EXPECT_EQ(transfer.Modules().Count(), 1);
        EXPECT_EQ(transfer.Mode(), TTransferMode::tmBackup);
        EXPECT_FALSE(transfer.IntelligentTransfer());
        const int result = dialog.exec();
        // The read replaced the module's actions; the overview follows before any refill.
        EXPECT_TRUE(OverviewListsOnlyLiveActions());
        return result;
    });
    // Every read command counts, so one address in the map shows that no other module was read.
    CountRequests({cmd::kReadMemory, cmd::kReadMemoryBlock, cmd::kMemoryDump});
    Trigger("actQuickRead");
    EXPECT_EQ(module->Memory().Text(), SimMemory(module));
    EXPECT_EQ(requests.size(), 1u) << "no other module is read";
    form->Project().TcpBus()->RemoveLink(&counter);
    EXPECT_TRUE(form->Project().Errors().isEmpty()) << "emptied before the read";
    EXPECT_EQ(Find<QTreeWidget>("lstErrorLog")->topLevelItemCount(), 0);
    // Refilled from what the module holds now.
    int actions = 0;
    for (const auto& channel : module->Channels()) actions += channel->Actions().Count();
    // The overview has rows exactly when the module holds actions after the read.
    EXPECT_EQ(form->ActionsModel().rowCount() > 0, actions > 0);
}

// A relay that goes away during Sync -> Read ends the run at once with one message counting the
// modules left. The transfer log has their lines while the Synchronize window is still open, and
// that window's Read and Write wait for a connection again.
TEST_F(MainFormSimTest, ALostConnectionDuringSyncEndsTheRunWithOneMessage) {
    ASSERT_TRUE(connected);
    messages.PlayDialog(RunToTheEnd());
    Trigger("actScan");
    ASSERT_EQ(form->Project().Modules().Count(), 20);
    // -1 marks values the handler never set, so a window that did not open fails the checks below.
    int unfinished = -1;
    int logLines = -1;
    bool offWhileOffline = false;
    bool backOnReconnect = false;
    // The queue runs in opening order: this answer, the Synchronize window, the transfer window it
    // opens, then the loss message.
    messages.Answer(QMessageBox::Ok);  // the read's question
    messages.PlayDialog([&](QDialog& dialog) {
        dialog.show();
        auto* read = dialog.findChild<QPushButton*>("btnRead");
        auto* write = dialog.findChild<QPushButton*>("btnWrite");
        EXPECT_TRUE(read->isEnabled() && write->isEnabled());
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnSelectAll"), Qt::LeftButton);
        // The click returns only after the run has ended on the lost connection, so the error
        // count and log read next are final.
        QTest::mouseClick(read, Qt::LeftButton);
        unfinished = form->Project().Errors().size();
        logLines = Find<QTreeWidget>("lstErrorLog")->topLevelItemCount();
        offWhileOffline = !read->isEnabled() && !write->isEnabled();
        // With no connection this click must neither ask nor open a window, since nothing more is
        // queued for it.
        QTest::mouseClick(read, Qt::LeftButton);  // no question, no run

        // A fresh simulator replaces the one reset during the run, and the same connection choice
        // brings the link back.
        sim = TEmbeddedSimulator::Start(QString());
        TBusFeature::TConnectionChoice choice;
        choice.tcp = true;
        choice.host = QStringLiteral("127.0.0.1");
        choice.tcpPort = sim->Port();
        Bus().Connect(choice);
        backOnReconnect =
            QTest::qWaitFor([&] { return read->isEnabled(); }, 10000) && write->isEnabled();
        dialog.reject();
        return dialog.result();
    });
    messages.PlayDialog([&](QDialog& dialog) {
        auto& transfer = dynamic_cast<TMemoryTransferDialog&>(dialog);
        // The relay goes once the first module is in.
        transfer.OnTransferComplete = [this](TMemoryTransferDialog*, TModule*) {
            // The reset is posted with a zero delay, so the simulator goes once the callback has
            // returned and the event loop runs again.
            QTimer::singleShot(0, form.get(), [this] { sim.reset(); });
        };
        return dialog.exec();
    });
    messages.Answer(QMessageBox::Ok);  // the loss
    Trigger("actSynchronize");

    ASSERT_TRUE(messages.Exhausted()) << messages.Texts().toStdString();
    // Two messages in all: the read's question and the loss.
    ASSERT_EQ(messages.Calls().size(), 2u) << messages.Texts().toStdString();
    EXPECT_EQ(messages.Calls()[1].style, TMessageStyle::msError);
    EXPECT_EQ(messages.Calls()[1].text,
              QStringLiteral("Connection to the bus interface was lost.\n\n%1 module(s) were not "
                             "transferred.")
                  .arg(unfinished));
    // The first module is in before the loss, so fewer than 20 remain; at least 15 must be counted
    // as not transferred.
    EXPECT_GE(unfinished, 15);
    EXPECT_LT(unfinished, 20);
    EXPECT_EQ(logLines, unfinished);
    EXPECT_TRUE(offWhileOffline);
    EXPECT_TRUE(backOnReconnect);
}

// Started without a connection, a transfer or a scan ends at once with one message, never with a
// question per module, and nothing is shown as sent.
TEST_F(MainFormSimTest, StartedOfflineATransferOrAScanEndsAtOnceWithOneMessage) {
    ASSERT_TRUE(connected);
    messages.PlayDialog(RunToTheEnd());
    Trigger("actScan");
    const int modules = form->Project().Modules().Count();
    ASSERT_GT(modules, 0);
    // The bus is closed directly, and from here the link counts every packet of any kind.
    Bus().CloseBus();
    ASSERT_FALSE(form->Project().Connected());
    int sent = 0;
    counter.OnSend = [&](TAbstractBus*, const TPacket&) { ++sent; };
    form->Project().TcpBus()->AddLink(&counter);

    // The dialog is built here with every module rather than through a command, so it starts even
    // though the project is offline.
    TMemoryTransferDialog transfer(form.get());
    for (TModule* module : form->Project().Modules()) transfer.Modules().Add(module);
    transfer.SetMode(TTransferMode::tmBackup);
    // Exactly one answer is queued; a question per module would find no answer left.
    messages.Answer(QMessageBox::Ok);
    EXPECT_EQ(transfer.exec(), QDialog::Rejected);
    ASSERT_EQ(messages.Calls().size(), 1u) << messages.Texts().toStdString();
    EXPECT_EQ(messages.Calls()[0].text,
              QStringLiteral("Failed to send. Kalmor is not connected to a bus.\n\n%1 module(s) "
                             "were not transferred.")
                  .arg(modules));

    messages.Clear();
    messages.Answer(QMessageBox::Ok);
    // The full address range 00 to FF; offline, the scan's message carries no module count.
    TScanProgressDialog scan(form->Project(), form.get());
    scan.SetFirst(0x00);
    scan.SetLast(0xFF);
    EXPECT_EQ(scan.exec(), QDialog::Rejected);
    ASSERT_EQ(messages.Calls().size(), 1u) << messages.Texts().toStdString();
    EXPECT_EQ(messages.Calls()[0].text,
              QStringLiteral("Failed to send. Kalmor is not connected to a bus."));
    // Neither the transfer nor the scan let any packet out.
    EXPECT_EQ(sent, 0);
    form->Project().TcpBus()->RemoveLink(&counter);
}

TEST_F(MainFormSimTest, SyncIsRefusedWhileAddressesClash) {
    ASSERT_TRUE(connected);
    // Two clashing projects: one module on address FF, and two modules sharing address 05.
    const struct {
        const char* name;
        std::vector<std::uint8_t> addresses;
    } cases[] = {{"a module on FF", {0x05, 0xFF}}, {"two modules on 05", {0x05, 0x05}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty module list, so the cases do not mix.
        form->Project().Modules().Clear();
        for (std::uint8_t address : c.addresses) {
            std::unique_ptr<TModule> module = CreateModuleOfType(TModuleType::KXREL4);
            module->SetAddress(address);
            form->Project().Modules().Add(std::move(module));
        }
        form->Tree().clearSelection();  // whatever is selected
        messages.Clear();
        messages.Answer(QMessageBox::Ok);
        // The command stays enabled; the refusal comes as a message when it is triggered.
        ASSERT_TRUE(Enabled("actSynchronize"));
        Trigger("actSynchronize");
        ASSERT_EQ(messages.Calls().size(), 1u);
        EXPECT_EQ(messages.Calls()[0].style, TMessageStyle::msError);
        EXPECT_EQ(messages.Calls()[0].text,
                  QStringLiteral("Please fix any project warnings before performing "
                                 "synchronization."));
    }
}

TEST_F(MainFormSimTest, TickingAutoWriteWhileConnectedWarnsAndIsStored) {
    ASSERT_TRUE(connected);
    auto* box = Find<QCheckBox>("chkAutoWrite");
    // Unticked because the fixture switched auto-write off.
    ASSERT_FALSE(box->isChecked());
    messages.Answer(QMessageBox::Ok);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(settings.AutoWrite());
    ASSERT_EQ(messages.Calls().size(), 1u);
    EXPECT_EQ(messages.Calls()[0].style, TMessageStyle::msWarning);
    EXPECT_EQ(messages.Calls()[0].text,
              QStringLiteral("Auto-write is enabled. Changes made while connected will be\n"
                             "automatically written to your modules."));

    // Connecting with the box ticked says the same once.
    Trigger("actDisconnect");
    messages.Clear();
    messages.Answer(QMessageBox::Ok);
    // Fields in declaration order: TCP, the second member left empty, host, port.
    Bus().Connect({true, {}, QStringLiteral("127.0.0.1"), sim->Port()});
    // The warning arrives once the connection is up, so the wait ends when the queued answer is
    // used.
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages.Exhausted(); }, 10000));
    EXPECT_EQ(messages.Calls().size(), 1u);

    messages.Clear();
    // Nothing is queued now, so any message on unticking would fail the test.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(settings.AutoWrite());
    EXPECT_TRUE(messages.Calls().empty()) << "unticking says nothing";
}

TEST_F(MainFormSimTest, AutoWriteSendsTheChangedModuleOnly) {
    ASSERT_TRUE(connected);
    ScanAndReadAll();
    // The unticked round runs first; the two names differ, so the ticked round still has a change
    // to send.
    for (const bool ticked : {false, true}) {
        SCOPED_TRACE(ticked ? "ticked" : "not ticked");
        Find<QCheckBox>("chkAutoWrite")->setChecked(ticked);
        TModule* changed =
            RenameFirstChannel(0x11, ticked ? QStringLiteral("Garden") : QStringLiteral("Garage"));
        const QString before = SimMemory(changed);
        CountWrites();
        // A progress window is expected only when auto-write is on.
        if (ticked) messages.PlayDialog(RunToTheEnd());
        // Called directly, as an editing command would report its change.
        form->ProjectChanged();
        EXPECT_TRUE(messages.Exhausted());
        if (ticked) {
            EXPECT_NE(SimMemory(changed), before);
            EXPECT_EQ(SimMemory(changed), changed->Memory().Text());
            EXPECT_EQ(requests.size(), 1u) << "no other module receives a write";
            EXPECT_GE(requests[0x11], 1);
        } else {
            EXPECT_EQ(SimMemory(changed), before);
            EXPECT_TRUE(requests.empty());
        }
        // Removed each round, since the next CountWrites attaches the link again.
        form->Project().TcpBus()->RemoveLink(&counter);
    }
}

}  // namespace
}  // namespace kalmor
