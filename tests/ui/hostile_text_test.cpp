// Names from a project file or the bus, paths and error messages that look like markup, hold
// direction overrides, tabs or '&': every place the program shows them shows the text itself,
// plainly, and nothing in it acts as a link.
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>

#include "bus/bus_error.h"
#include "model/display_text.h"
#include "model/module_type.h"
#include "support/scripted_module.h"
#include "ui/frame/application.h"
#include "ui/frame/menu_history.h"
#include "ui/nav_tree_fixture.h"
#include "ui/shared/plain_text.h"
#include "ui/transfer/memory_transfer_dialog.h"

namespace kalmor {
namespace {

// Markup a box would render, a picture from the disk, a link, a direction override that turns
// the rest around, a tab and an accelerator sign.
const QString kHostile = QStringLiteral(
    "<b>B</b><a href=\"file:///etc/passwd\">L</a><img src=\"/usr/share/pixmaps/x.png\">"
    "Kitchen \u202Etxt.exe\tK&K");

// What a label of the box shows must be the text written out, never rendered.
void ExpectPlain(const QLabel& label) {
    EXPECT_EQ(label.textFormat(), Qt::PlainText) << label.objectName().toStdString();
    EXPECT_FALSE(label.openExternalLinks());
    EXPECT_FALSE(label.textInteractionFlags() & Qt::LinksAccessibleByMouse);
    EXPECT_FALSE(label.text().contains(QChar(0x202E)));
}

// The real box for a call the program made: its text and detail as given, escaped, and plain.
void ExpectShownPlainly(const test::TRecordedMessage& call, const QString& hostilePart) {
    SCOPED_TRACE(call.text.toStdString());
    EXPECT_TRUE(call.text.contains(hostilePart) || call.detail.contains(hostilePart))
        << "the program passed the text on as it is";
    const auto box = TDialogMessageService::MakeBox(call.style, call.title, call.text, call.buttons,
                                                    call.detail, nullptr, call.defaultButton);
    EXPECT_EQ(box->text(), ShownText(call.text));
    EXPECT_EQ(box->informativeText(), ShownText(call.detail));
    EXPECT_TRUE((box->text() + box->informativeText()).contains(ShownText(hostilePart)));
    const QList<QLabel*> labels = box->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    for (const QLabel* label : labels) ExpectPlain(*label);
}

TEST(ShownText, EscapesEachLineAndKeepsTheBreaks) {
    EXPECT_EQ(ShownText(QStringLiteral("a\u202Eb\nc\td")), QStringLiteral("a\\u202Eb\nc\\x09d"));
    EXPECT_EQ(ShownText(QStringLiteral("<b>plain</b> & more")),
              QStringLiteral("<b>plain</b> & more"));
    EXPECT_EQ(MenuText(QStringLiteral("a&b\t.kdp")), QStringLiteral("a&&b\\x09.kdp"));
}

using test::MainFormTest;
using test::NavTreeTest;

// The remove question, the tree, the overview and a fault the core raises, all over one module
// whose caption came from someone else's file.
TEST_F(NavTreeTest, AHostileCaptionIsShownAsItsText) {
    relay->SetCaption(kHostile);
    TChannel* porch = relay->Channels().Items(0);
    porch->Actions().AddOrUpdate(dynamic->Channels().Items(4), 1);
    Select(form->TreeModel().IndexOf(dynamic->Channels().Items(4)));
    const QModelIndex row = form->ActionsModel().index(0, 0, form->ActionsModel().index(0, 0));
    EXPECT_TRUE(row.data().toString().contains(ShownText(kHostile)));
    EXPECT_EQ(form->TreeModel().IndexOf(relay).data().toString(), ShownText(kHostile));
    EXPECT_EQ(form->TreeModel().IndexOf(relay).data(Qt::EditRole).toString(), kHostile)
        << "edited as it is";

    Select(form->TreeModel().IndexOf(relay));
    messages.Answer(QMessageBox::No);
    QTest::keyClick(&form->Tree(), Qt::Key_Delete);
    // The general handler, for a fault that quotes the caption.
    messages.Answer(QMessageBox::Ok);
    RunCommand(
        [] { throw EBusError(QStringLiteral("Module %1 failed").arg(kHostile).toStdString()); });
    ASSERT_EQ(messages.Calls().size(), 2u);
    for (const test::TRecordedMessage& call : messages.Calls()) ExpectShownPlainly(call, kHostile);
}

// A failed open names the path, whatever its folders are called.
TEST_F(MainFormTest, AnOpenErrorShowsThePathAsItIs) {
    const QString folder = Path(QStringLiteral("<b>x</b>"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/bad.kdp");
    test::WriteFile(path, "not a project");
    messages.Answer(QMessageBox::Ok);
    form->OpenProjectFile(path);
    ASSERT_EQ(messages.Calls().size(), 1u);
    ExpectShownPlainly(messages.Calls()[0], QStringLiteral("<b>x</b>"));
}

// The recent list keeps the exact path, absolute, and shows it with '&' as itself.
TEST_F(MainFormTest, TheRecentMenuShowsTheExactPath) {
    const QString name = QStringLiteral("a&b\t\u202Etxt.kdp");
    form->History().Add(Path(name), false);
    form->History().Add(QStringLiteral("relative.kdp"), false);
    QMenu* menu = form->Commands().Menu(QStringLiteral("mnuReopen"));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(form->History().Items()[0], QDir::current().absoluteFilePath("relative.kdp"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("&2 ") + MenuText(Path(name)));
    EXPECT_FALSE(menu->actions()[1]->text().contains(QChar(0x202E)));
    EXPECT_FALSE(menu->actions()[1]->text().contains(QLatin1Char('\t')))
        << "a tab would start the shortcut column";
}

// The project page shows a customer's hidden characters written out; what the user did not
// change goes back as it was, what the user typed goes back as typed.
TEST_F(MainFormTest, TheProjectPageShowsHiddenCharactersAndKeepsWhatWasNotEdited) {
    form->OpenProjectFile(Copy("project_basic.kdp", QStringLiteral("p.kdp")));
    ASSERT_TRUE(form->Project().IsOpen());
    const QString name = QStringLiteral("Kitchen \u202Etxt.exe");
    const QString comments = QStringLiteral("line\tone\nline two");
    form->Project().Customer().SetName(name);
    form->Project().SetComments(comments);
    form->ShowProjectPage();
    auto* edit = Find<QLineEdit>("txtCustName");
    EXPECT_EQ(edit->text(), QStringLiteral("Kitchen \\u202Etxt.exe"));
    EXPECT_EQ(Find<QPlainTextEdit>("txtProjectComments")->toPlainText(),
              QStringLiteral("line\\x09one\nline two"));
    form->CommitProjectPage();
    EXPECT_EQ(form->Project().Customer().Name(), name) << "shown, not changed";
    EXPECT_EQ(form->Project().Comments(), comments);
    Find<QLineEdit>("txtCustCity")->setText(QStringLiteral("Elsewhere"));
    edit->setText(QStringLiteral("Kitchen"));
    form->CommitProjectPage();
    EXPECT_EQ(form->Project().Customer().City(), QStringLiteral("Elsewhere"));
    EXPECT_EQ(form->Project().Customer().Name(), QStringLiteral("Kitchen"));
    form->Project().SetModified(false);
}

// The transfer window's labels and the retry question, for a module whose caption came from the
// bus.
class HostileTransferTest : public ::testing::Test, protected test::TScriptedInstallation {
protected:
    test::TScriptedMessages messages;
};

TEST_F(HostileTransferTest, TheTransferWindowAndItsQuestionShowTheCaptionPlainly) {
    // A module of no project cannot start: the question follows at once.
    std::unique_ptr<TModule> loose = CreateModuleOfType(TModuleType::KXBTN8);
    TModule* module = loose.get();
    module->SetAddress(0x01);
    module->SetCaption(kHostile);
    messages.Answer(QMessageBox::Cancel);
    TMemoryTransferDialog dialog;
    dialog.Modules().Add(module);
    dialog.SetMode(TTransferMode::tmBackup);
    dialog.show();
    for (int round = 0; round < 50 && messages.Calls().empty(); ++round)
        QCoreApplication::sendPostedEvents();
    ASSERT_EQ(messages.Calls().size(), 1u);
    ExpectShownPlainly(messages.Calls()[0], module->FullCaption());
    const auto* caption = dialog.findChild<QLabel*>(QStringLiteral("lblModule"));
    ASSERT_NE(caption, nullptr);
    ExpectPlain(*caption);
    for (const char* name : {"lblModule", "lblMessage"})
        ExpectPlain(*dialog.findChild<QLabel*>(QString::fromLatin1(name)));
}

}  // namespace
}  // namespace kalmor
