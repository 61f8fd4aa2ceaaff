/*
 * Opens, saves, closes and locks project files through the main window, using projects copied from
 * test data into the fixture's temporary folder and message boxes and file dialogs answered in
 * advance by the scripted messages object. The checks read the window state the user sees (visible
 * tabs, current page, tree rows, error log, modified mark and title, recent menu and list)
 * together with the file text on disk. Project locks are probed with a second lock object on the
 * same path, which tells whether the open project holds its file. Failure cases (missing,
 * malformed, held, folder, unwritable) must each raise exactly one box and leave any open project,
 * its edits and its lock as they were.
 */
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSaveFile>
#include <QTabWidget>
#include <QTreeWidget>

#include "model/module.h"
#include "project/project_lock.h"
#include "support/test_module.h"
#include "ui/frame/desktop.h"
#include "ui/main_form_fixture.h"
#include "ui/navigation/nav_tree_model.h"

namespace kalmor {
namespace {

using test::MainFormTest;
using test::ReadFile;
using test::WriteFile;

// The question asked before a modified project is closed, reopened or the window exits.
const QString kSaveQuestion = QStringLiteral("Do you want to save changes before closing?");

// A project whose temperature controller holds a PIN digit above 9: loading it lists one decode
// fault.
QString WriteProjectWithBrokenImage(const QString& path) {
    {
        // The block ends the project's lifetime before its saved text is read and patched.
        TProject project;
        project.SetFileName(path);
        project.CreateNew(true);
        std::unique_ptr<TModule> module = CreateModuleOfType(TModuleType::KXCLM1);
        module->SetAddress(0x2A);
        project.Modules().Add(std::move(module));
        project.Save();
    }
    QByteArray text = ReadFile(path);
    // Index of the first character after the opening tag; sizeof counts the terminating zero,
    // hence the minus one.
    const qsizetype image = text.indexOf("<Memory>") + int(sizeof("<Memory>")) - 1;
    // The image is hex text, two characters per byte, so byte 0xE4 starts 2 * 0xE4 characters in;
    // "0A" makes that byte 10, a digit above 9.
    text.replace(image + 2 * 0xE4, 2, "0A");  // the PIN's first digit
    WriteFile(path, text);
    return path;
}

bool TabVisible(TMainForm& form, const char* page) {
    QTabWidget& tabs = form.Workspace();
    // The page is found by its object name, and its index in the tab widget gives its tab's
    // visibility.
    return tabs.isTabVisible(tabs.indexOf(tabs.findChild<QWidget*>(QString::fromLatin1(page))));
}

// The paths the Reopen menu offers, each entry numbered for the keyboard ("&1 path").
QStringList ReopenItems(TMainForm& form) {
    QStringList items;
    int number = 0;
    // Numbers the actions from 1 in menu order and strips the expected prefix, for example "&2
    // /tmp/a.kdp" gives "/tmp/a.kdp"; a missing prefix is recorded as a failure without stopping
    // the loop.
    for (const QAction* action : form.findChild<QMenu*>(QStringLiteral("mnuReopen"))->actions()) {
        const QString prefix = QStringLiteral("&%1 ").arg(++number);
        EXPECT_TRUE(action->text().startsWith(prefix)) << action->text().toStdString();
        items << action->text().mid(prefix.size());
    }
    return items;
}

QStringList RecentItems(TMainForm& form) {
    QStringList items;
    const auto* list = form.findChild<QListWidget*>(QStringLiteral("lstRecent"));
    // Items of the welcome page's recent list, top row first.
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
}

TEST_F(MainFormTest, OpeningAFileShowsItsPagesTreeAndDecodeFaults) {
    // The file request is answered with the broken file, so Open picks it without a real dialog.
    const QString path = WriteProjectWithBrokenImage(Path(QStringLiteral("broken.kdp")));
    messages.AnswerFile(path);
    Trigger("actOpenProject");

    ASSERT_TRUE(form->Project().IsOpen()) << messages.Texts().toStdString();
    EXPECT_EQ(messages.FileRequests().at(0).title, QStringLiteral("Open an existing project"));
    // The open dialog starts in the fixture's temporary folder; after opening, the project folder
    // setting is that of the opened file.
    EXPECT_EQ(messages.FileRequests().at(0).folder, dir.path());
    EXPECT_EQ(form->History().Item(0), path);
    EXPECT_EQ(settings.ProjectPath(), dir.path());
    EXPECT_TRUE(TabVisible(*form, "tabProject"));
    EXPECT_TRUE(TabVisible(*form, "tabActions"));
    EXPECT_EQ(CurrentPage(), QStringLiteral("tabProject"));
    TNavTreeModel& tree = form->TreeModel();
    // One module row under the project node: the controller the broken file holds.
    EXPECT_EQ(tree.rowCount(tree.ProjectIndex()), 1);
    const auto* log = Find<QTreeWidget>("lstErrorLog");
    // The decode fault does not stop the opening; it is listed in the error log, and no message
    // box is shown.
    ASSERT_EQ(log->topLevelItemCount(), 1);
    EXPECT_TRUE(log->topLevelItem(0)->text(0).contains(QStringLiteral("Invalid PIN code byte")))
        << log->topLevelItem(0)->text(0).toStdString();
    EXPECT_TRUE(messages.Calls().empty()) << messages.Texts().toStdString();

    // An unmodified project closes without the save question, and the log, errors, tabs and tree
    // all empty.
    Trigger("actCloseProject");  // unmodified: no question
    EXPECT_FALSE(form->Project().IsOpen());
    EXPECT_TRUE(messages.Calls().empty()) << messages.Texts().toStdString();
    EXPECT_EQ(log->topLevelItemCount(), 0);
    EXPECT_TRUE(form->Project().Errors().isEmpty());
    EXPECT_FALSE(TabVisible(*form, "tabProject"));
    EXPECT_EQ(CurrentPage(), QStringLiteral("tabWelcome"));
    EXPECT_EQ(tree.rowCount(), 0);
}

TEST_F(MainFormTest, FilesThatDoNotOpenAreReportedWithTheirReason) {
    const struct {
        const char* name;
        QString path;
        const char* reason;  // part of the detail text
    } cases[] = {
        {"missing", Path(QStringLiteral("gone.kdp")), "gone.kdp"},
        {"malformed", Copy("project_malformed.kdp", QStringLiteral("bad.kdp")), "bad.kdp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no calls and queues an Ok for its single error box.
        messages.Clear();
        messages.Answer(QMessageBox::Ok);
        form->OpenProjectFile(c.path);
        ASSERT_EQ(messages.Calls().size(), 1u);
        EXPECT_EQ(messages.Calls()[0].style, TMessageStyle::msError);
        EXPECT_EQ(messages.Calls()[0].text, QStringLiteral("Failed to open project"));
        EXPECT_TRUE(messages.Calls()[0].detail.contains(QLatin1String(c.reason)))
            << messages.Calls()[0].detail.toStdString();
        EXPECT_FALSE(form->Project().IsOpen());
        EXPECT_EQ(CurrentPage(), QStringLiteral("tabWelcome"));
        // A file that fails to open is not entered into the recent list.
        EXPECT_EQ(form->History().Count(), 0);
    }
    // Where the document breaks, for the malformed one.
    EXPECT_TRUE(messages.Calls()[0].detail.contains(QLatin1String("line")))
        << messages.Calls()[0].detail.toStdString();
}

TEST_F(MainFormTest, AMissingFileOnTheCommandLineLeavesTheWelcomePage) {
    // The fixture's window is destroyed so the desktop's window is the only one built, and a new
    // one is made at the end for the fixture's teardown.
    form.reset();
    messages.Answer(QMessageBox::Ok);
    TDesktopOptions options;
    options.projectFile = Path(QStringLiteral("missing.kdp"));
    options.settingsFile = Path(QStringLiteral("own.ini"));
    // Building the desktop with a missing project file raises the failure box during construction,
    // which is why its answer is queued first.
    TDesktop desktop(options);
    ASSERT_EQ(messages.Calls().size(), 1u);
    EXPECT_EQ(messages.Calls()[0].text, QStringLiteral("Failed to open project"));
    EXPECT_FALSE(desktop.MainForm().Project().IsOpen());
    EXPECT_EQ(desktop.MainForm().Workspace().currentWidget()->objectName(),
              QStringLiteral("tabWelcome"));
    // With no project open the title has no file name part.
    EXPECT_EQ(desktop.MainForm().windowTitle(), QStringLiteral("KalmorDesk 8"));
    EXPECT_FALSE(desktop.AboutBox().isVisible());
    form = std::make_unique<TMainForm>(settings);
}

TEST_F(MainFormTest, TheSaveQuestionDecidesWhatHappensToChanges) {
    const QString path = Copy("project_basic.kdp", QStringLiteral("house.kdp"));
    const QByteArray before = ReadFile(path);
    form->show();
    form->OpenProjectFile(path);
    ASSERT_TRUE(form->Project().IsOpen());
    // Typing appends to the name, which marks the window modified.
    QTest::keyClicks(Find<QLineEdit>("txtProjectName"), QStringLiteral(" 2"));
    EXPECT_TRUE(form->isWindowModified());

    // Cancel on the save question keeps the project open and, for close(), the window too, which
    // close() reports by returning false.
    messages.Answer(QMessageBox::Cancel);  // Close: keeps the project
    Trigger("actCloseProject");
    EXPECT_TRUE(form->Project().IsOpen());
    messages.Answer(QMessageBox::Cancel);  // Exit: keeps the window
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Project().IsOpen());

    // No closes the project without writing, so the file keeps its earlier bytes.
    messages.Answer(QMessageBox::No);  // closes without writing
    Trigger("actCloseProject");
    EXPECT_FALSE(form->Project().IsOpen());
    EXPECT_EQ(ReadFile(path), before);
    // Three questions: the cancelled close, the cancelled exit and the close answered No; all
    // share the same text, style and three buttons.
    ASSERT_EQ(messages.Calls().size(), 3u);
    for (const auto& call : messages.Calls()) {
        EXPECT_EQ(call.text, kSaveQuestion);
        EXPECT_EQ(call.style, TMessageStyle::msInformation);
        EXPECT_EQ(call.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    }

    form->OpenProjectFile(path);
    // Typing appends to the city already in the file, so the saved value shows both parts joined.
    QTest::keyClicks(Find<QLineEdit>("txtCustCity"), QStringLiteral("ville"));
    // Yes saves before the window closes, which the file text then shows.
    messages.Answer(QMessageBox::Yes);  // saves, then closes
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(ReadFile(path).contains("<City>Springfieldville</City>"));
}

TEST_F(MainFormTest, TheMarkFollowsEditsDetectionsAndSaves) {
    const QString path = Copy("project_basic.kdp", QStringLiteral("house.kdp"));
    form->show();
    form->OpenProjectFile(path);
    // The "[*]" placeholder is where Qt shows the modified mark while isWindowModified is true.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("KalmorDesk 8 - house.kdp[*]"));
    EXPECT_FALSE(form->isWindowModified());

    QTest::keyClicks(Find<QLineEdit>("txtProjectName"), QStringLiteral("!"));
    EXPECT_TRUE(form->isWindowModified());
    Trigger("actSaveProject");
    EXPECT_FALSE(form->isWindowModified());
    EXPECT_TRUE(ReadFile(path).contains("<Name>Basic house!</Name>"));

    // A module that announces itself joins the project.
    test::TRecordingBus bus;
    form->Project().SetBus(&bus);
    // A packet received on the bus announces a module, which the project adds and marks as a
    // change to save.
    bus.Receive(test::FromWire(test::MakePacket(0x33, {0xFF, 0x08, 0x10, 0x25})));
    ASSERT_EQ(form->Project().Modules().Count(), 5);
    EXPECT_TRUE(form->isWindowModified());
    Trigger("actSaveProject");
    EXPECT_FALSE(form->isWindowModified());
    // Detached before the local recording bus is destroyed at the end of the test.
    form->Project().SetBus(nullptr);
}

std::unique_ptr<QSaveFile> UnopenableSaveFile(const QString& fileName) {
    // The path lies in a folder that does not exist, so the save file cannot be opened and every
    // save fails.
    return std::make_unique<QSaveFile>(fileName + QStringLiteral(".missing/file.kdp"));
}

TEST_F(MainFormTest, AFailedSaveKeepsTheFileAndTheChanges) {
    const QString path = Copy("project_basic.kdp", QStringLiteral("house.kdp"));
    const QByteArray before = ReadFile(path);
    form->OpenProjectFile(path);
    // The project makes its save files through this replaceable factory; from here on every save
    // uses the unopenable one.
    form->Project().OpenSaveFile = UnopenableSaveFile;
    form->Project().SetComments(QStringLiteral("new comments"));

    messages.Answer(QMessageBox::Ok);
    Trigger("actSaveProject");
    ASSERT_EQ(messages.Calls().size(), 1u);
    EXPECT_EQ(messages.Calls()[0].text, QStringLiteral("Failed to save current project"));
    EXPECT_FALSE(messages.Calls()[0].detail.isEmpty());
    // The failed save leaves the file's bytes unchanged and the project still modified.
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_TRUE(form->Project().Modified());

    // Saving from the close question fails the same way: the project stays open.
    messages.Answer(QMessageBox::Yes);
    messages.Answer(QMessageBox::Ok);
    EXPECT_FALSE(form->CloseProject());
    EXPECT_TRUE(form->Project().IsOpen());
    EXPECT_EQ(ReadFile(path), before);
}

TEST_F(MainFormTest, SaveAsWritesTheNewFileAndLeavesTheRecentListAlone) {
    const QString path = Copy("project_basic.kdp", QStringLiteral("house.kdp"));
    form->OpenProjectFile(path);
    const QString other = Path(QStringLiteral("sub/copy.kdp"));
    // The target folder must exist for Save As to write there.
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    messages.AnswerFile(other);
    Trigger("actSaveProjectAs");

    EXPECT_EQ(messages.FileRequests().at(0).title, QStringLiteral("Save project as"));
    EXPECT_TRUE(messages.FileRequests().at(0).confirmOverwrite);
    EXPECT_TRUE(ReadFile(other).contains("<Name>Basic house</Name>"));
    EXPECT_EQ(form->Project().FileName(), other);
    // Save As leaves the recent list with only the file opened, not the new name.
    EXPECT_EQ(form->History().Items(), QStringList{path});
    EXPECT_EQ(settings.ProjectPath(), dir.path());
    TNavTreeModel& tree = form->TreeModel();
    EXPECT_EQ(tree.data(tree.ProjectIndex()).toString(), QStringLiteral("copy.kdp"));
}

// What another program finds when it tries to lock the file.
TProjectLock::TResult OthersTry(const QString& path) {
    // A separate lock on the same path, destroyed on return so whatever it takes is released
    // again. It gets lrInUse while the window holds the file and lrLocked when the file is free.
    TProjectLock other(path);
    return other.TryLock();
}

TEST_F(MainFormTest, AnOpenProjectIsLockedAgainstOtherPrograms) {
    using TResult = TProjectLock::TResult;
    const QString path = Copy("project_basic.kdp", QStringLiteral("house.kdp"));
    const QString other = Path(QStringLiteral("copy.kdp"));
    // Both the holder in the test and the window run in this process, so the expected message
    // names this process's id.
    const QString inUse = QStringLiteral("%1 is in use by another program (pid %2)");
    const qint64 pid = QCoreApplication::applicationPid();

    form->OpenProjectFile(path);
    ASSERT_TRUE(form->Project().IsOpen()) << messages.Texts().toStdString();
    EXPECT_EQ(OthersTry(path), TResult::lrInUse);
    Trigger("actCloseProject");
    EXPECT_EQ(OthersTry(path), TResult::lrLocked);

    // Another program has the file: it is not opened, and the reason names the holder.
    {
        TProjectLock held(path);
        ASSERT_EQ(held.TryLock(), TResult::lrLocked);
        messages.Answer(QMessageBox::Ok);
        form->OpenProjectFile(path);
        ASSERT_EQ(messages.Calls().size(), 1u);
        EXPECT_EQ(messages.Calls()[0].text, QStringLiteral("Failed to open project"));
        EXPECT_EQ(messages.Calls()[0].detail, inUse.arg(path).arg(pid));
        EXPECT_FALSE(form->Project().IsOpen());
        // The refused opening adds nothing; the one entry is from the first opening.
        EXPECT_EQ(form->History().Count(), 1);  // from the first opening only
    }

    // Save As to a file another program holds writes nothing and stays with the old file.
    form->OpenProjectFile(path);
    {
        TProjectLock held(other);
        ASSERT_EQ(held.TryLock(), TResult::lrLocked);
        messages.Clear();
        messages.Answer(QMessageBox::Ok);
        messages.AnswerFile(other);
        Trigger("actSaveProjectAs");
        ASSERT_EQ(messages.Calls().size(), 1u);
        EXPECT_EQ(messages.Calls()[0].text, QStringLiteral("Failed to save current project"));
        EXPECT_EQ(messages.Calls()[0].detail, inUse.arg(other).arg(pid));
        // The failed Save As creates no file and the project keeps its old name and its old lock.
        EXPECT_FALSE(QFile::exists(other));
        EXPECT_EQ(form->Project().FileName(), path);
        EXPECT_EQ(OthersTry(path), TResult::lrInUse);
    }

    // Once free, the lock moves with the project; saving as the same file keeps it.
    messages.AnswerFile(other);
    // Traced: after Save As the new file is held and the old one is free; saving as the same file
    // again keeps the hold; closing frees it.
    Trigger("actSaveProjectAs");
    EXPECT_EQ(form->Project().FileName(), other);
    EXPECT_EQ(OthersTry(other), TResult::lrInUse);
    EXPECT_EQ(OthersTry(path), TResult::lrLocked);
    messages.AnswerFile(other);
    Trigger("actSaveProjectAs");
    EXPECT_EQ(OthersTry(other), TResult::lrInUse);
    form->CloseProject();
    EXPECT_EQ(OthersTry(other), TResult::lrLocked);
}

// A file that cannot be opened leaves the open project as it was: open, with its unsaved edit,
// its lock and its tree, and no save question asked on its account. Opening the open file again
// asks first and shows what the question saved.
TEST_F(MainFormTest, AFileThatCannotBeOpenedLeavesTheOpenProjectAsItWas) {
    const QString path = Copy("project_basic.kdp", QStringLiteral("house.kdp"));
    const QString held = Copy("project_basic.kdp", QStringLiteral("held.kdp"));
    TProjectLock other(held);
    ASSERT_EQ(other.TryLock(), TProjectLock::TResult::lrLocked);
    // A folder named like a project file, so opening it fails as not being a file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.kdp")));
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"held by another program", held},
        {"not valid XML", Copy("project_malformed.kdp", QStringLiteral("bad.kdp"))},
        {"missing", Path(QStringLiteral("gone.kdp"))},
        {"a folder", Path(QStringLiteral("folder.kdp"))},
    };
    form->show();
    form->OpenProjectFile(path);
    ASSERT_TRUE(form->Project().IsOpen());
    const int rows = form->TreeModel().rowCount(form->TreeModel().ProjectIndex());
    auto* name = Find<QLineEdit>("txtProjectName");
    // Makes the open project modified; each failed opening must keep this edit and ask no save
    // question.
    QTest::keyClicks(name, QStringLiteral(" 2"));
    const QString edited = name->text();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.Clear();
        messages.Answer(QMessageBox::Ok);
        form->OpenProjectFile(c.path);
        // Exactly one box per case: the failure, with no save question for the open project.
        ASSERT_EQ(messages.Calls().size(), 1u) << messages.Texts().toStdString();
        EXPECT_EQ(messages.Calls()[0].text, QStringLiteral("Failed to open project"));
        EXPECT_TRUE(form->Project().IsOpen());
        EXPECT_TRUE(form->Project().Modified());
        EXPECT_EQ(form->Project().FileName(), path);
        EXPECT_EQ(name->text(), edited);
        EXPECT_EQ(form->TreeModel().rowCount(form->TreeModel().ProjectIndex()), rows);
        EXPECT_EQ(CurrentPage(), QStringLiteral("tabProject"));
        EXPECT_EQ(OthersTry(path), TProjectLock::TResult::lrInUse);
    }

    messages.Clear();
    // Reopening the open file asks the save question first; Yes saves the edit, and the reopened
    // project reads it back unmodified and keeps its lock.
    messages.Answer(QMessageBox::Yes);
    form->OpenProjectFile(path);
    ASSERT_EQ(messages.Calls().size(), 1u) << messages.Texts().toStdString();
    EXPECT_EQ(messages.Calls()[0].text, kSaveQuestion);
    EXPECT_TRUE(form->Project().IsOpen());
    EXPECT_FALSE(form->Project().Modified());
    EXPECT_EQ(form->Project().Name(), edited) << "read back after the question saved it";
    EXPECT_EQ(OthersTry(path), TProjectLock::TResult::lrInUse);
}

TEST_F(MainFormTest, AProjectWhoseLockCannotBeMadeStillOpens) {
    // Where no lock file can be made (on site a read-only medium; here a file name so long that
    // the lock's name goes past the file system's limit) the project is still there to look at.
    const QString path = Copy("project_basic.kdp", QString(250, u'h') + QStringLiteral(".kdp"));
    ASSERT_TRUE(QFile::exists(path));
    ASSERT_EQ(OthersTry(path), TProjectLock::TResult::lrFailed);
    form->OpenProjectFile(path);
    EXPECT_TRUE(form->Project().IsOpen()) << messages.Texts().toStdString();
    EXPECT_TRUE(messages.Calls().empty()) << messages.Texts().toStdString();
}

TEST_F(MainFormTest, InstallerFieldsTravelThroughThePageAndTheFile) {
    const QString path = Copy("project_basic.kdp", QStringLiteral("house.kdp"));
    form->show();
    form->OpenProjectFile(path);
    EXPECT_EQ(Find<QLineEdit>("txtInstName")->text(), QStringLiteral("Bright Wiring"));
    EXPECT_EQ(Find<QLineEdit>("txtCustName")->text(), QStringLiteral("J. Doe"));
    QLineEdit* fax = Find<QLineEdit>("txtInstFax");
    fax->clear();
    QTest::keyClicks(fax, QStringLiteral("555-0111"));
    Trigger("actSaveProject");
    EXPECT_TRUE(ReadFile(path).contains("<Fax>555-0111</Fax>"));

    Trigger("actCloseProject");
    // Closing only hides the project page, so its fields keep the last values until another
    // project fills them.
    EXPECT_EQ(fax->text(), QStringLiteral("555-0111"));  // the page is not cleared, only hidden
    form->OpenProjectFile(path);
    EXPECT_EQ(form->Project().Installer().Fax(), QStringLiteral("555-0111"));
    EXPECT_EQ(fax->text(), QStringLiteral("555-0111"));
}

TEST_F(MainFormTest, TheRecentListFollowsOpenedFilesInMenuAndPage) {
    QMenu* reopen = Find<QMenu>("mnuReopen");
    // The Reopen menu stays hidden while the recent list is empty.
    EXPECT_FALSE(reopen->menuAction()->isVisible());
    const QString first = Copy("project_basic.kdp", QStringLiteral("first.kdp"));
    const QString second = Copy("project_empty.kdp", QStringLiteral("second.kdp"));
    form->OpenProjectFile(first);
    form->OpenProjectFile(second);
    // Newest first: the file opened last heads both the menu and the page list.
    EXPECT_EQ(ReopenItems(*form), (QStringList{second, first}));
    EXPECT_EQ(RecentItems(*form), (QStringList{second, first}));
    EXPECT_TRUE(reopen->menuAction()->isVisible());

    // A pick from the menu opens the file.
    reopen->actions().at(1)->trigger();
    // Lets events the triggered action posted be handled before the project and menu are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Project().FileName(), first);
    EXPECT_EQ(ReopenItems(*form), (QStringList{first, second}));
}

TEST_F(MainFormTest, OpeningAVanishedRecentFileOffersToForgetIt) {
    const QString kept = Copy("project_basic.kdp", QStringLiteral("kept.kdp"));
    const QString gone = Copy("project_empty.kdp", QStringLiteral("gone.kdp"));
    form->OpenProjectFile(kept);
    form->OpenProjectFile(gone);
    // Closing leaves both files in the recent list; removing one makes its entry stale.
    form->CloseProject();
    QFile::remove(gone);
    auto* list = Find<QListWidget>("lstRecent");
    auto* open = Find<QAbstractButton>("btnOpenRecent");

    // Row 0 is the removed file, the one opened last.
    list->setCurrentRow(0);
    // No keeps the stale entry; the following Yes removes it from both the page list and the menu,
    // and neither answer opens a project.
    messages.Answer(QMessageBox::No);
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(RecentItems(*form), (QStringList{gone, kept}));
    messages.Answer(QMessageBox::Yes);
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(RecentItems(*form), QStringList{kept});
    EXPECT_EQ(ReopenItems(*form), QStringList{kept});
    ASSERT_EQ(messages.Calls().size(), 2u);
    EXPECT_EQ(messages.Calls()[0].text,
              QStringLiteral("The project file you selected no longer exists. Remove it from the "
                             "recent list?"));
    EXPECT_EQ(messages.Calls()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_FALSE(form->Project().IsOpen());

    // After the removal row 0 holds the kept file, which opens without a question.
    list->setCurrentRow(0);  // an existing one opens
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(form->Project().FileName(), kept);
}

}  // namespace
}  // namespace kalmor
