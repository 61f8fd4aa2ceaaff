// The transfer window over a recording transport with scripted modules answering at once; time
// passes only when a test ticks the run's timers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "bus/command_names.h"
#include "model/channel.h"
#include "model/kalmor.h"
#include "model/module_type.h"
#include "model/transfer_sequence.h"
#include "support/scripted_module.h"
#include "support/test_module.h"
#include "ui/gui_support.h"
#include "ui/transfer/memory_transfer_dialog.h"

namespace kalmor {
namespace {

using test::ScriptedModule;
using Bytes = std::vector<std::uint8_t>;

class MemoryTransferDialogTest : public ::testing::Test, protected test::TScriptedInstallation {
protected:
    // A shown window, not yet run: its task starts from the event loop.
    std::unique_ptr<TMemoryTransferDialog> Show(const std::vector<TModule*>& modules,
                                                TTransferMode mode, bool changedOnly = false) {
        auto dialog = std::make_unique<TMemoryTransferDialog>();
        for (TModule* module : modules) dialog->Modules().Add(module);
        dialog->SetMode(mode);
        dialog->SetIntelligentTransfer(changedOnly);
        dialog->OnTransferComplete = [this](TMemoryTransferDialog*, TModule* module) {
            completed.push_back(module);
        };
        dialog->show();
        return dialog;
    }

    // Runs queued calls and lets the scripted modules answer until nothing moves. A round runs
    // one step of queued calls; a chain of steps without traffic (a start, a failure, the
    // question, the end) needs a few quiet rounds.
    void Pump() {
        int quiet = 0;
        for (int round = 0; round < 1000 && quiet < 10; ++round) {
            const size_t before = bus.sent.size();
            QCoreApplication::sendPostedEvents();
            for (auto& script : scripts) script->Run();
            quiet = bus.sent.size() == before ? quiet + 1 : 0;
        }
    }

    int Requests(std::uint8_t address) const {
        int count = 0;
        for (const TPacket& p : bus.sent)
            if (p.Address() == address) ++count;
        return count;
    }
    // Read into the project and taken as the snapshot.
    bool HoldsBusImage(const TModule* module, int script) {
        return module->Memory().Working() == Script(script).memory &&
               module->Memory().ChangedCount() == 0;
    }
    QString RetryQuestion(const TModule* module) const {
        return QStringLiteral("Transfer failed for module '%1'\n\nDo you want to retry?")
            .arg(module->FullCaption());
    }
    QString NotCompleted(const TModule* module) const {
        return module->FullCaption() + QStringLiteral(": transfer not completed");
    }

    test::TScriptedMessages messages;
    std::vector<TModule*> completed;
};

// The second of three modules stays silent: the question comes after its time-out, and the
// answer decides what happens to it and to the third.
TEST_F(MemoryTransferDialogTest, SilentModuleAsksAndTheAnswerDecides) {
    struct Case {
        const char* name;
        QMessageBox::StandardButton answer;
        int result;
        std::vector<int> completed;  // which modules completed
    };
    const std::vector<Case> cases = {
        {"No skips it", QMessageBox::No, QDialog::Accepted, {0, 2}},
        {"Cancel ends the run", QMessageBox::Cancel, QDialog::Rejected, {0}},
        {"Yes starts it over", QMessageBox::Yes, QDialog::Accepted, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Empty();
        completed.clear();
        messages.Clear();
        const std::vector<TModule*> modules = {AddButtons(0x01, 1), AddButtons(0x02, 2),
                                               AddButtons(0x03, 3)};
        const Bytes before = modules[1]->Memory().Working();
        Script(1).silent = true;

        auto dialog = Show(modules, TTransferMode::tmBackup);
        Pump();
        ASSERT_TRUE(dialog->isVisible());
        ASSERT_EQ(dialog->Task(), 1);
        for (int tick = 1; tick <= 5; ++tick) {
            dialog->Sequence()->TimerTick();
            Pump();
        }
        EXPECT_TRUE(messages.Calls().empty()) << messages.Texts().toStdString();
        messages.Answer(c.answer);
        dialog->Sequence()->TimerTick();  // the sixth silent second
        // The module answers again from here on; a retry must start it from the beginning.
        Script(1).silent = false;
        Script(1).Skip();
        const size_t sentBefore = bus.sent.size();
        Pump();

        ASSERT_EQ(messages.Calls().size(), 1u);
        const test::TRecordedMessage& question = messages.Calls()[0];
        EXPECT_EQ(question.style, TMessageStyle::msError);
        EXPECT_EQ(question.text, RetryQuestion(modules[1]));
        EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), c.result);

        std::vector<TModule*> expected;
        for (int i : c.completed) expected.push_back(modules[static_cast<size_t>(i)]);
        EXPECT_EQ(completed, expected);
        for (int i = 0; i < 3; ++i) {
            const bool done = std::count(c.completed.begin(), c.completed.end(), i) > 0;
            EXPECT_EQ(HoldsBusImage(modules[static_cast<size_t>(i)], i), done) << "module " << i;
        }
        if (c.answer != QMessageBox::Yes) {
            // Skipped or cancelled: the old image, the old snapshot.
            EXPECT_EQ(modules[1]->Memory().Working(), before);
            EXPECT_EQ(modules[1]->Memory().ChangedCount(), 0);
        } else {
            // Over again from the check and the first byte.
            ASSERT_GT(bus.sent.size(), sentBefore + 1);
            EXPECT_EQ(bus.sent[sentBefore].Address(), 0x02);
            EXPECT_FALSE(bus.sent[sentBefore].HasCommand());
            EXPECT_EQ(test::HexData(bus.sent[sentBefore + 1]), "CB");
        }
        if (c.answer == QMessageBox::Cancel) {
            EXPECT_EQ(Requests(0x03), 0);
        }

        QStringList errors;
        if (c.answer == QMessageBox::No) errors << NotCompleted(modules[1]);
        if (c.answer == QMessageBox::Cancel)
            errors << NotCompleted(modules[1]) << NotCompleted(modules[2]);
        EXPECT_EQ(manager.Errors(), errors);
    }
}

TEST_F(MemoryTransferDialogTest, EmptyListClosesAtOnceAndSendsNothing) {
    for (const TTransferMode mode : {TTransferMode::tmBackup, TTransferMode::tmRestore}) {
        auto dialog = Show({}, mode);
        EXPECT_TRUE(dialog->isVisible());
        Pump();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
    }
    EXPECT_TRUE(bus.sent.empty());
    EXPECT_TRUE(messages.Calls().empty());
    EXPECT_TRUE(manager.Errors().isEmpty());
}

// Nothing differs from the snapshot: no byte goes out, yet the module counts as written, and
// the settings outside the image are sent.
TEST_F(MemoryTransferDialogTest, ChangedOnlyWriteOfAnUnchangedModuleCompletesAtOnce) {
    std::unique_ptr<TModule> panel = CreateModuleOfType(TModuleType::KXTPN4);
    panel->SetAddress(0x04);
    TModule* module = manager.Modules().Add(std::move(panel));
    module->EncodeMemory();
    module->Memory().TakeSnapshot();
    auto script = std::make_unique<ScriptedModule>(bus, 0x04, module->Memory().Working());
    script->typeData = test::ButtonsTypeAnswer(0, TModuleType::KXTPN4);
    scripts.push_back(std::move(script));

    auto dialog = Show({module}, TTransferMode::tmRestore, true);
    Pump();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(completed, std::vector<TModule*>{module});
    EXPECT_EQ(module->Memory().ChangedCount(), 0);
    std::vector<std::string> sent;
    for (const TPacket& p : bus.sent) sent.push_back(p.HasCommand() ? test::HexData(p) : "type?");
    EXPECT_EQ(sent, (std::vector<std::string>{"type?", "F3 03", "D4 01"}));
    EXPECT_TRUE(manager.Errors().isEmpty());
}

// A module that cannot start (it belongs to no project): the question says why, and Cancel ends
// the window instead of leaving it waiting for a transfer that never began.
TEST_F(MemoryTransferDialogTest, ModuleThatCannotStartAsksWithTheReason) {
    std::unique_ptr<TModule> loose = CreateModuleOfType(TModuleType::KXBTN8);
    loose->SetAddress(0x01);
    messages.Answer(QMessageBox::Cancel);
    auto dialog = Show({loose.get()}, TTransferMode::tmBackup);
    Pump();
    ASSERT_EQ(messages.Calls().size(), 1u);
    EXPECT_EQ(messages.Calls()[0].text, RetryQuestion(loose.get()));
    EXPECT_EQ(messages.Calls()[0].detail,
              QStringLiteral("Module %1 belongs to no project; it was not transferred.")
                  .arg(loose->FullCaption()));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(bus.sent.empty());
}

// Without a transport the run ends before any module: one message counts the modules left, each
// has its line in the log, and nothing is asked module by module.
TEST_F(MemoryTransferDialogTest, WithoutATransportTheRunEndsWithOneMessage) {
    TModule* first = AddButtons(0x01, 1);
    TModule* second = AddButtons(0x02, 2);
    manager.SetBus(nullptr);
    messages.Answer(QMessageBox::Ok);
    auto dialog = Show({first, second}, TTransferMode::tmBackup);
    Pump();
    ASSERT_EQ(messages.Calls().size(), 1u) << messages.Texts().toStdString();
    EXPECT_EQ(messages.Calls()[0].style, TMessageStyle::msError);
    EXPECT_EQ(messages.Calls()[0].text,
              QStringLiteral("Failed to send. Kalmor is not connected to a bus.\n\n2 module(s) "
                             "were not transferred."));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(bus.sent.empty());
    EXPECT_EQ(manager.Errors(), (QStringList{NotCompleted(first), NotCompleted(second)}));
}

// Cancel (the button or Esc) stops the module under way: no snapshot of a half-written image,
// and the modules after it are never reached.
TEST_F(MemoryTransferDialogTest, CancelDuringAWriteStopsIt) {
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Esc" : "button");
        Empty();
        completed.clear();
        TModule* first = AddButtons(0x01, 1);
        TModule* second = AddButtons(0x02, 2);
        first->Channels().Items(0)->SetName(QStringLiteral("Renamed"));
        first->EncodeMemory();
        const int changed = first->Memory().ChangedCount();
        ASSERT_GT(changed, 0);
        // The echoes stop coming part of the way through.
        int replies = 0;
        Script(0).drop = [&](const TPacket& reply) {
            return reply.Command() != cmd::kModuleType && ++replies > 2;
        };

        auto dialog = Show({first, second}, TTransferMode::tmRestore);
        Pump();
        ASSERT_TRUE(first->TransferActive());
        auto* gauge = dialog->findChild<QProgressBar*>(QStringLiteral("pbProgress"));
        EXPECT_EQ(gauge->value(), 0) << "the gauge moves on its tick";
        dialog->GaugeTick();
        EXPECT_GT(gauge->value(), 0);
        EXPECT_LT(gauge->value(), gauge->maximum());
        if (byKey)
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnCancel")),
                              Qt::LeftButton);
        EXPECT_FALSE(first->TransferActive());
        Pump();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_TRUE(completed.empty());
        EXPECT_EQ(first->Memory().ChangedCount(), changed);
        EXPECT_EQ(Requests(0x02), 0);
        EXPECT_TRUE(messages.Calls().empty());
        EXPECT_EQ(manager.Errors(), (QStringList{NotCompleted(first), NotCompleted(second)}));
    }
}

// A byte whose echo comes back with another value is what the module holds: the snapshot takes
// that value, the log says so once, and the next changed-only write tries the byte again.
TEST_F(MemoryTransferDialogTest, ByteEchoedWronglyStaysChangedAndIsReported) {
    TModule* module = AddButtons(0x01, 1);
    Script(0).memory = module->Memory().Working();
    module->Channels().Items(0)->SetName(QStringLiteral("Renamed"));
    module->EncodeMemory();
    int stuck = -1;
    for (int i = 0; i < module->Memory().Size(); ++i) {
        if (module->Memory().IsChanged(i)) {
            stuck = i;
            break;
        }
    }
    ASSERT_GE(stuck, 0);
    Script(0).stuck = {stuck};
    const std::uint8_t onModule = Script(0).memory[static_cast<size_t>(stuck)];
    const QString line =
        module->FullCaption() + QStringLiteral(": 1 byte(s) read back different after writing");

    auto dialog = Show({module}, TTransferMode::tmRestore, true);
    Pump();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(module->Memory().Snapshot()[static_cast<size_t>(stuck)], onModule);
    EXPECT_TRUE(module->Memory().IsChanged(stuck));
    EXPECT_EQ(manager.Errors(), QStringList{line});

    // The second changed-only write sends that byte again, and only what is still changed.
    const size_t sentBefore = bus.sent.size();
    manager.Errors().clear();
    auto again = Show({module}, TTransferMode::tmRestore, true);
    Pump();
    bool resent = false;
    for (size_t i = sentBefore; i < bus.sent.size(); ++i) {
        const TPacket& p = bus.sent[i];
        if (!p.HasCommand()) continue;
        const int index = (p.Data(1) << 8) | p.Data(2);
        const int span = p.Command() == cmd::kWriteMemoryBlock ? 4 : 1;
        if ((p.Command() == cmd::kWriteMemoryBlock || p.Command() == cmd::kWriteMemory) &&
            index <= stuck && stuck < index + span)
            resent = true;
    }
    EXPECT_TRUE(resent);
    EXPECT_EQ(manager.Errors(), QStringList{line});
}

// A module that cannot be transferred as it stands (another build or type on the bus, an image
// that cannot be encoded) is left alone with one line saying why: nobody is asked, since trying
// again cannot help, and the run goes on.
TEST_F(MemoryTransferDialogTest, ModuleThatCannotBeTransferredIsSkippedWithItsReason) {
    enum class Fault { AnotherBuild, AnotherType, FailedEncode };
    const struct {
        const char* name;
        Fault fault;
        TTransferMode mode;
    } cases[] = {
        {"another build, read", Fault::AnotherBuild, TTransferMode::tmBackup},
        {"another build, write", Fault::AnotherBuild, TTransferMode::tmRestore},
        {"another type, read", Fault::AnotherType, TTransferMode::tmBackup},
        {"failed encode", Fault::FailedEncode, TTransferMode::tmRestore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Empty();
        completed.clear();
        TModule* first = nullptr;
        if (c.fault == Fault::FailedEncode) {
            auto broken = test::NewTestModule(TModuleType::KXBTN8, {128, false, test::Buttons()});
            broken->SetAddress(0x01);
            broken->SetBuild(kButtonsBuild);
            broken->serialize = [](test::TTestModule&, int) {
                throw std::runtime_error("encoder broke");
            };
            first = manager.Modules().Add(std::move(broken));
            first->Memory().TakeSnapshot();
            auto script = std::make_unique<ScriptedModule>(bus, 0x01, test::BytePattern(128, 1));
            script->typeData = test::ButtonsTypeAnswer(kButtonsBuild);
            scripts.push_back(std::move(script));
        } else {
            first = AddButtons(0x01, 1, c.fault == Fault::AnotherBuild ? 0x0107 : kButtonsBuild);
            if (c.fault == Fault::AnotherType)
                Script(0).typeData = test::ButtonsTypeAnswer(kButtonsBuild, TModuleType::KXREL4);
        }
        TModule* second = AddButtons(0x02, 2);
        const Bytes before = first->Memory().Working();

        auto dialog = Show({first, second}, c.mode);
        Pump();
        EXPECT_TRUE(messages.Calls().empty()) << messages.Texts().toStdString();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(completed, std::vector<TModule*>{second});
        EXPECT_EQ(first->Memory().Working(), before);
        EXPECT_EQ(first->Build(), kButtonsBuild);
        // Only the check reached the first module.
        EXPECT_EQ(Requests(0x01), 1);
        if (c.mode == TTransferMode::tmBackup) {
            EXPECT_TRUE(HoldsBusImage(second, 1));
        }

        QString reason;
        switch (c.fault) {
            case Fault::AnotherBuild:
                reason = WrongBuildMessage(*first, 0x0107);
                break;
            case Fault::AnotherType:
                reason = QStringLiteral(
                    "Module 01. KXBTN8 is a KXREL4 on the bus, not a KXBTN8 as in the project; "
                    "it was not transferred.");
                break;
            case Fault::FailedEncode:
                reason = QStringLiteral(
                    "Error serializing memory for module 01. Message: encoder broke");
                break;
        }
        EXPECT_EQ(manager.Errors(), QStringList{reason});
    }
}

TEST_F(MemoryTransferDialogTest, SummaryCaptionAndPictureFollowTheModuleAndMode) {
    std::unique_ptr<TModule> created = CreateModuleOfType(TModuleType::KXREL4);
    created->SetAddress(0x0A);
    created->SetBuild(0x0105);
    created->SetCaption(QStringLiteral("Kitchen"));
    TModule* module = manager.Modules().Add(std::move(created));
    auto script = std::make_unique<ScriptedModule>(bus, 0x0A, Bytes(1024, 0));
    script->silent = true;  // the window stays on the module
    scripts.push_back(std::move(script));

    const char* const kValues[] = {"lblModule", "lblType", "lblAddress", "lblBuild",
                                   "lblMemorySize"};
    const struct {
        TTransferMode mode;
        const char* caption;
        const char* picture;
        const char* hidden;
    } cases[] = {
        {TTransferMode::tmBackup, "Reading settings from module..", "imgRead", "imgWrite"},
        {TTransferMode::tmRestore, "Writing settings to module..", "imgWrite", "imgRead"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        auto dialog = std::make_unique<TMemoryTransferDialog>();
        dialog->Modules().Add(module);
        dialog->SetMode(c.mode);
        const auto label = [&](const char* name) {
            QLabel* found = dialog->findChild<QLabel*>(QString::fromLatin1(name));
            return found != nullptr ? found->text() : QStringLiteral("(missing)");
        };
        for (const char* name : kValues) EXPECT_EQ(label(name), QStringLiteral("N/A")) << name;
        dialog->show();
        Pump();

        EXPECT_EQ(dialog->windowTitle(), QString::fromLatin1(c.caption));
        EXPECT_TRUE(dialog->findChild<QLabel*>(QString::fromLatin1(c.picture))->isVisible());
        EXPECT_FALSE(dialog->findChild<QLabel*>(QString::fromLatin1(c.hidden))->isVisible());
        const QStringList expected = {QStringLiteral("0A. Kitchen"), QStringLiteral("KXREL4"),
                                      QStringLiteral("0A"), QStringLiteral("0105"),
                                      QStringLiteral("1024 bytes")};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(label(kValues[i]), expected[i]) << kValues[i];
        EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("lblModule"))->font().bold());
        EXPECT_EQ(label("lblMessage"), QStringLiteral("Performing task 1/1"));
        auto* gauge = dialog->findChild<QProgressBar*>(QStringLiteral("pbProgress"));
        EXPECT_EQ(gauge->maximum(), 1023);
        EXPECT_EQ(gauge->text(), QStringLiteral("0% complete"));
        dialog.reset();  // closed while the module is being checked
        EXPECT_FALSE(module->TransferActive());
    }

    // One size whatever the module: a long caption is cut, the window does not grow.
    module->SetCaption(QString(80, u'K'));
    auto dialog = std::make_unique<TMemoryTransferDialog>();
    dialog->Modules().Add(module);
    dialog->show();
    const QSize empty = dialog->size();
    Pump();
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("lblModule"))->text(),
              QStringLiteral("0A. ") + QString(80, u'K'));
    EXPECT_EQ(dialog->size(), empty);
    EXPECT_EQ(dialog->width(), TMemoryTransferDialog::kWidth);
}

}  // namespace
}  // namespace kalmor
