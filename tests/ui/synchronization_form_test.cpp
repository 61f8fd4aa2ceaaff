/*
 * Checks the synchronize window against a project of three modules added out of address order, on
 * a connected transport that records what is sent. Message boxes and modal dialogs reach a
 * scripted message seam, which answers them and lets the tests inspect the transfer dialog the
 * form would run. Tests tick modules through CheckModule or the buttons, press Read or Write, and
 * check the questions asked, the modules and mode handed over, and the bytes read. Settings live
 * in a file inside a temporary folder, so the "changed only" choice can be checked across
 * reopenings.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "model/kalmor.h"
#include "model/module_type.h"
#include "project/application_settings.h"
#include "support/scripted_module.h"
#include "ui/frame/help_window.h"
#include "ui/gui_support.h"
#include "ui/shared/mod_resource.h"
#include "ui/transfer/memory_transfer_dialog.h"
#include "ui/transfer/synchronization_form.h"

namespace kalmor {
namespace {

// These texts are compared exactly, so any change to the form's wording must change them too.
const QString kNothingTicked =
    QStringLiteral("Please select one or more modules to be synchronized.");
const QString kReadQuestion = QStringLiteral(
    "Read settings from your module(s)? This may overwrite\nsome of your project settings\n\nAre "
    "you sure you want to continue?");
const QString kWriteQuestion = QStringLiteral(
    "Writing settings to your module(s)? This will overwrite any\nsettings already inside your "
    "module.\n\nAre you sure you want to continue?");

// A project whose modules are kept out of address order, on a connected transport that records
// what is sent, and a settings file of its own.
class SynchronizationFormTest : public ::testing::Test {
protected:
    // dir is declared before settings, so the folder exists when the settings path is taken from
    // it.
    SynchronizationFormTest() : settings(dir.filePath(QStringLiteral("settings.ini"))) {
        // The bus is set before any module is added, so the project is connected from the start.
        project.SetBus(&connected);
        // Added as 0x30, 0x05, 0x12, which is deliberately not address order, so sorting in the
        // form is what the tests observe.
        for (const auto& [address, type] :
             {std::pair{0x30, TModuleType::KXREL4}, std::pair{0x05, TModuleType::KXBTN8},
              std::pair{0x12, TModuleType::KXDIM1}}) {
            std::unique_ptr<TModule> module = CreateModuleOfType(type);
            module->SetAddress(static_cast<std::uint8_t>(address));
            project.Modules().Add(std::move(module));
        }
    }

    // Returns null for an address no module has.
    TModule* At(std::uint8_t address) const { return project.Modules().FindByAddress(address); }
    // Shows the form without exec, so each test drives it without a modal loop. Every call builds
    // a fresh form reading the same settings file.
    std::unique_ptr<TSynchronizationForm> Open() {
        auto form = std::make_unique<TSynchronizationForm>(project, settings);
        form->show();
        return form;
    }
    // A missing child fails the test with its object name and returns null.
    template <typename T>
    static T* Find(const QWidget& form, const char* name) {
        T* widget = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    static void Click(const QWidget& form, const char* name) {
        QTest::mouseClick(Find<QPushButton>(form, name), Qt::LeftButton);
    }

    // Destruction runs in reverse order: project goes before the bus it points to, and dir goes
    // last.
    QTemporaryDir dir;
    TApplicationSettings settings;
    test::TRecordingBus connected;
    TKalmor project;
    test::TScriptedMessages messages;
};

TEST_F(SynchronizationFormTest, ListsEveryModuleByAddressWithItsIconAndTicks) {
    auto form = Open();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Synchronize Project"));
    auto* list = Find<QTreeWidget>(*form, "lstModules");
    ASSERT_EQ(list->columnCount(), 1);
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Module"));
    // The list must come out in this order even though the modules were added as 0x30, 0x05, 0x12.
    const std::vector<std::uint8_t> order = {0x05, 0x12, 0x30};
    ASSERT_EQ(list->topLevelItemCount(), 3);
    for (int row = 0; row < 3; ++row) {
        const TModule* module = At(order[static_cast<size_t>(row)]);
        const QTreeWidgetItem* item = list->topLevelItem(row);
        EXPECT_EQ(item->text(0), module->FullCaption());
        const QIcon typeIcon =
            ModResource().Icon({TImageList::ilModuleType, Ordinal(module->TypeId())});
        // Compared as 16-pixel images because QIcon itself has no equality.
        EXPECT_EQ(item->icon(0).pixmap(16).toImage(), typeIcon.pixmap(16).toImage());
        EXPECT_EQ(item->checkState(0), Qt::Unchecked);
    }

    // Ticking 0x30 before 0x05 still gives 0x05 first, because CheckedModules returns address
    // order and not tick order.
    form->CheckModule(At(0x30));
    form->CheckModule(At(0x05));
    EXPECT_EQ(form->CheckedModules(), (std::vector<TModule*>{At(0x05), At(0x30)}));
    Click(*form, "btnSelectAll");
    EXPECT_EQ(form->CheckedModules(), (std::vector<TModule*>{At(0x05), At(0x12), At(0x30)}));
    Click(*form, "btnClearAll");
    EXPECT_TRUE(form->CheckedModules().empty());
}

// Read and Write ask before they run anything; nothing ticked or Cancel runs nothing.
TEST_F(SynchronizationFormTest, NothingRunsWithoutTicksOrWithoutConfirmation) {
    const struct {
        const char* button;
        QString question;
    } buttons[] = {{"btnRead", kReadQuestion}, {"btnWrite", kWriteQuestion}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.button);
        messages.Clear();
        auto form = Open();
        // Answers the error box that an empty selection raises.
        messages.Answer(QMessageBox::Ok);
        Click(*form, b.button);
        ASSERT_EQ(messages.Calls().size(), 1u);
        EXPECT_EQ(messages.Calls()[0].style, TMessageStyle::msError);
        EXPECT_EQ(messages.Calls()[0].text, kNothingTicked);
        EXPECT_EQ(messages.Calls()[0].buttons, QMessageBox::Ok);

        // Ticking one module gets past the empty check; Cancel then answers the warning.
        form->CheckModule(At(0x12));
        messages.Answer(QMessageBox::Cancel);
        Click(*form, b.button);
        ASSERT_EQ(messages.Calls().size(), 2u);
        EXPECT_EQ(messages.Calls()[1].style, TMessageStyle::msWarning);
        EXPECT_EQ(messages.Calls()[1].text, b.question);
        EXPECT_EQ(messages.Calls()[1].buttons, QMessageBox::Ok | QMessageBox::Cancel);
        // A transfer window would have come to the seam and failed the test as unexpected.
        EXPECT_TRUE(messages.Exhausted());
        // Cancel leaves the window open.
        EXPECT_TRUE(form->isVisible());
    }
}

// Each case ticks 0x30 and then 0x05, presses a button with the "changed only" box set or cleared,
// and checks what reaches the transfer dialog.
TEST_F(SynchronizationFormTest, ConfirmedRunTransfersTheTickedModulesInAddressOrder) {
    const struct {
        const char* button;
        bool onlyChanges;
        TTransferMode mode;
    } cases[] = {
        {"btnRead", false, TTransferMode::tmBackup},
        {"btnWrite", true, TTransferMode::tmRestore},
        {"btnWrite", false, TTransferMode::tmRestore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.onlyChanges ? " changes only" : ""));
        messages.Clear();
        auto form = Open();
        Find<QCheckBox>(*form, "chkIntelligentTransfer")->setChecked(c.onlyChanges);
        form->CheckModule(At(0x30));
        form->CheckModule(At(0x05));
        std::vector<TModule*> modules;
        // Starts with the opposite of each expected value. For btnRead, mode starts as tmRestore
        // and changedOnly as true, so a dialog that never arrives leaves both wrong and fails the
        // checks.
        TTransferMode mode =
            c.mode == TTransferMode::tmBackup ? TTransferMode::tmRestore : TTransferMode::tmBackup;
        bool changedOnly = !c.onlyChanges;
        messages.Answer(QMessageBox::Ok);
        // Reads the modules, mode and intelligent-transfer flag off the dialog and returns
        // Accepted without running it.
        messages.PlayDialog([&](QDialog& dialog) {
            auto* transfer = dynamic_cast<TMemoryTransferDialog*>(&dialog);
            EXPECT_NE(transfer, nullptr);
            if (transfer == nullptr) return int(QDialog::Rejected);
            modules.assign(transfer->Modules().begin(), transfer->Modules().end());
            mode = transfer->Mode();
            changedOnly = transfer->IntelligentTransfer();
            return int(QDialog::Accepted);
        });
        Click(*form, c.button);
        EXPECT_TRUE(messages.Exhausted());
        EXPECT_EQ(modules, (std::vector<TModule*>{At(0x05), At(0x30)}));
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(changedOnly, c.onlyChanges);
        EXPECT_TRUE(form->isVisible());  // open for the next run
    }
}

// The transfer window the form runs is a working one: played here as the modal loop would run
// it, it reads the ticked modules over the bus, and the form is ready for the next run.
TEST_F(SynchronizationFormTest, ReadRunsTheTransferWindowAndStaysOpen) {
    // A separate recording bus replaces the fixture's for this test. The project is detached from
    // it again at the end, before it goes out of scope.
    test::TRecordingBus bus;
    project.SetBus(&bus);
    std::vector<std::unique_ptr<test::ScriptedModule>> scripts;
    std::vector<TModule*> read;
    // 0x41 is added before 0x40, so the traffic order checked below comes from the form's sorting.
    for (const std::uint8_t address : {0x41, 0x40}) {
        std::unique_ptr<TModule> created = CreateModuleOfType(TModuleType::KXBTN8);
        created->SetAddress(address);
        // The build set here matches the last two bytes of the scripted type reply below.
        created->SetBuild(0x0105);
        read.push_back(project.Modules().Add(std::move(created)));
        // Each image holds 128 bytes, byte i being i*3 plus the address, kept to 8 bits. For 0x40,
        // byte 1 is 0x43 and for 0x41 it is 0x44, so two modules swapping their contents would
        // show.
        std::vector<std::uint8_t> image(128);
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<std::uint8_t>(i * 3 + address);
        auto script = std::make_unique<test::ScriptedModule>(bus, address, image);
        script->typeData = {
            static_cast<std::uint8_t>(Ordinal(TModuleType::KXBTN8) + 1), 0, 0, 0, 0x01, 0x05};
        scripts.push_back(std::move(script));
    }
    auto form = Open();
    for (TModule* module : read) form->CheckModule(module);
    std::vector<std::uint8_t> order;
    messages.Answer(QMessageBox::Ok);
    messages.PlayDialog([&](QDialog& dialog) {
        dialog.show();
        // Plays the modal loop by hand: delivers posted events and lets each script answer, for up
        // to 1000 rounds, until the dialog hides itself. It then returns the dialog's result as
        // exec would.
        for (int round = 0; round < 1000 && dialog.isVisible(); ++round) {
            QCoreApplication::sendPostedEvents();
            for (auto& script : scripts) script->Run();
        }
        EXPECT_FALSE(dialog.isVisible());
        return dialog.result();
    });
    Click(*form, "btnRead");
    EXPECT_TRUE(messages.Exhausted());
    for (size_t i = 0; i < read.size(); ++i) {
        // The working memory must equal the script's image. A change count of zero means the
        // values read are not marked as changes.
        EXPECT_EQ(read[i]->Memory().Working(), scripts[i]->memory) << i;
        EXPECT_EQ(read[i]->Memory().ChangedCount(), 0) << i;
    }
    // Keeps one entry per run of packets to the same address. A result of {0x40, 0x41} therefore
    // means all of 0x40's traffic came before any of 0x41's, with no interleaving.
    for (const TPacket& packet : bus.sent) {
        if (order.empty() || order.back() != packet.Address()) order.push_back(packet.Address());
    }
    EXPECT_EQ(order, (std::vector<std::uint8_t>{0x40, 0x41}));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(project.Errors().isEmpty()) << project.Errors().join('|').toStdString();
    project.SetBus(nullptr);
}

// Each step opens the form, checks that the box shows what the previous step stored, sets it,
// closes by button or Escape, and reopens. With ticks true, false, true, false, every step finds
// the box opposite to its own tick; the first step needs a new settings file to start unticked.
TEST_F(SynchronizationFormTest, OnlyWriteChangesSurvivesClosingAndReopening) {
    const struct {
        bool tick;
        const char* how;
    } steps[] = {{true, "btnClose"}, {false, "Esc"}, {true, "Esc"}, {false, "btnClose"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.how);
        auto form = Open();
        auto* box = Find<QCheckBox>(*form, "chkIntelligentTransfer");
        EXPECT_NE(box->isChecked(), step.tick);  // as the previous step left it
        box->setChecked(step.tick);
        // Escape and the Close button must both hide the form and store the choice.
        if (QString::fromLatin1(step.how) == QStringLiteral("Esc"))
            QTest::keyClick(form.get(), Qt::Key_Escape);
        else
            Click(*form, step.how);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(settings.IntelligentTransfer(), step.tick);
        // The form is destroyed first, so the reopened one can only learn the choice from the
        // settings file.
        form.reset();
        EXPECT_EQ(Find<QCheckBox>(*Open(), "chkIntelligentTransfer")->isChecked(), step.tick);
    }
}

// The button and F1 anywhere in the window show the window's topic.
TEST_F(SynchronizationFormTest, HelpShowsItsTopic) {
    auto form = Open();
    // The window must be active for F1 to reach it through its focus.
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_F1);
    EXPECT_EQ(test::ShownHelpTopic(*form), 410);
    // Deleting the first help window means the button's check sees a window the button opened, not
    // the one left over from F1.
    delete test::ShownHelp(*form);
    Click(*form, "btnHelp");
    EXPECT_EQ(test::ShownHelpTopic(*form), 410);
}

// Closing keeps the "changed only" choice; a store that cannot take it is reported and the
// window closes all the same.
TEST_F(SynchronizationFormTest, ClosesEvenWhenTheChoiceCannotBeStored) {
    // A plain file called "file" makes "file/settings.ini" unwritable, because one part of that
    // path is a file and not a folder.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TApplicationSettings unwritable(dir.filePath(QStringLiteral("file/settings.ini")));
    TSynchronizationForm form(project, unwritable);
    form.show();
    messages.Answer(QMessageBox::Ok);
    // done(Rejected) is the path both Close and Escape take. The failed store must be reported
    // once, and the window must close all the same.
    form.done(QDialog::Rejected);
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(messages.Calls().size(), 1u);
    EXPECT_TRUE(messages.Calls()[0].text.startsWith(QStringLiteral("The settings could not be")));
}

}  // namespace
}  // namespace kalmor
