// Photographs the desktop program's windows in defined states, driven through the real program
// with the virtual installation, into KALMOR_SCREENSHOT_DIR/NN-window.png. The pictures are for a
// person to look at; the run checks only that each one has content.
#include <gtest/gtest.h>

#include <memory>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "model/channel.h"
#include "model/channel_action.h"
#include "model/families/buttons.h"
#include "model/module.h"
#include "project/project.h"
#include "sim/embedded.h"
#include "support/paths.h"
#include "ui/bus/bus_error_form.h"
#include "ui/bus/bus_feature.h"
#include "ui/bus/logging_page.h"
#include "ui/bus/packet_monitor.h"
#include "ui/frame/about_box.h"
#include "ui/frame/commands.h"
#include "ui/frame/desktop.h"
#include "ui/frame/main_form.h"
#include "ui/frame/message_service.h"
#include "ui/gui_support.h"
#include "ui/navigation/nav_tree_model.h"

namespace kalmor {
namespace {

const QString kFolder = QStringLiteral(KALMOR_SCREENSHOT_DIR);

// A picture with content: the window's size and more than a handful of colours.
void ExpectNotBlank(const QImage& image, const QSize& size, const QString& name) {
    EXPECT_EQ(image.size(), size) << name.toStdString();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    EXPECT_GE(colours.size(), 16) << name.toStdString() << " looks blank";
}

// Shows the window, lets it paint, takes it from the screen as a person would see it.
void Photograph(QWidget& window, const QString& name) {
    window.show();
    window.raise();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(200);  // the X server paints asynchronously
    const QImage image = window.screen()->grabWindow(window.winId()).toImage();
    ASSERT_TRUE(image.save(kFolder + QLatin1Char('/') + name)) << name.toStdString();
    ExpectNotBlank(image, window.size() * window.devicePixelRatio(), name);
}

// Our own modal dialogs are photographed through the seam instead of being run.
std::function<int(QDialog&)> PhotographDialog(const QString& name, int result) {
    return [name, result](QDialog& dialog) {
        Photograph(dialog, name);
        dialog.hide();
        return result;
    };
}

class Screenshots : public ::testing::Test {
protected:
    Screenshots() { QDir().mkpath(kFolder); }
    QString Copy(const char* fixture, const QString& as) {
        const QString path = dir.filePath(as);
        QFile::copy(test::Fixture(QString::fromLatin1(fixture)), path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    // The program as started, its window at the size the pictures are taken at.
    std::unique_ptr<TDesktop> Start(bool demo = false) {
        TDesktopOptions options;
        options.demo = demo;
        options.settingsFile = dir.filePath(QStringLiteral("settings.ini"));
        auto desktop = std::make_unique<TDesktop>(options);
        desktop->MainForm().resize(1100, 760);
        return desktop;
    }

    QTemporaryDir dir;
    test::TScriptedMessages messages;
};

TEST_F(Screenshots, WindowsOfAProjectOffline) {
    const auto desktop = Start();
    TMainForm& form = desktop->MainForm();
    const QString house = Copy("project_basic.kdp", QStringLiteral("Hall and garden.kdp"));
    form.OpenProjectFile(Copy("project_empty.kdp", QStringLiteral("Workshop.kdp")));
    form.OpenProjectFile(house);
    form.CloseProject();
    Photograph(form, QStringLiteral("01-welcome.png"));

    form.OpenProjectFile(house);
    Photograph(form, QStringLiteral("02-project.png"));

    messages.PlayDialog(PhotographDialog(QStringLiteral("03-about.png"), QDialog::Accepted));
    form.Commands().Trigger(QStringLiteral("actShowAboutDlg"));
    messages.PlayDialog(PhotographDialog(QStringLiteral("05-connection.png"), QDialog::Rejected));
    form.Commands().Trigger(QStringLiteral("actConnect"));
    EXPECT_TRUE(messages.Exhausted());
    EXPECT_TRUE(messages.Calls().empty()) << messages.Texts().toStdString();
}

// The tree flags a duplicate, a reserved and an FF address and shows the response-time marks;
// the actions overview shows a channel's controllers and a button's subjects.
TEST_F(Screenshots, TheTreeWithItsWarningsAndTheActionsOverview) {
    const auto desktop = Start();
    TMainForm& form = desktop->MainForm();
    form.OpenProjectFile(Copy("project_basic.kdp", QStringLiteral("Hall and garden.kdp")));
    TProject& project = form.Project();
    const auto add = [&project](TModuleType type, int address, const char* caption) {
        std::unique_ptr<TModule> module = CreateModuleOfType(type);
        module->SetAddress(std::uint8_t(address));
        module->SetCaption(QString::fromLatin1(caption));
        return project.Modules().Add(std::move(module));
    };
    add(TModuleType::KXREL1, 0x10, "Garage light");  // shares 10 with the porch light
    add(TModuleType::KXBTN8, 0xF2, "Learning buttons");
    add(TModuleType::KXREL4, 0xFF, "New relays");
    TModule* buttons = project.Modules().FindByAddress(0x01);
    TModule* porch = project.Modules().FindByAddress(0x10);
    ASSERT_NE(buttons, nullptr);
    ASSERT_NE(porch, nullptr);
    for (int i = 0; i < 3; ++i) {
        auto* button = dynamic_cast<TPushButton*>(buttons->Channels().Items(i + 1));
        ASSERT_NE(button, nullptr);
        button->SetResponseTime(i + 1);
    }
    TChannel* light = porch->Channels().Items(0);
    light->Actions().AddOrUpdate(buttons->Channels().Items(0), 2);
    light->Actions().AddOrUpdate(buttons->Channels().Items(1), 1);
    form.Tree().expand(form.TreeProxy().mapFromSource(form.TreeModel().IndexOf(buttons)));
    form.Tree().expand(form.TreeProxy().mapFromSource(form.TreeModel().IndexOf(porch)));
    QItemSelectionModel& selection = *form.Tree().selectionModel();
    selection.select(form.TreeProxy().mapFromSource(form.TreeModel().IndexOf(light)),
                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selection.select(
        form.TreeProxy().mapFromSource(form.TreeModel().IndexOf(buttons->Channels().Items(0))),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Photograph(form, QStringLiteral("10-tree-and-actions.png"));

    // Two modules selected: each group row names its module too.
    selection.select(form.TreeProxy().mapFromSource(form.TreeModel().IndexOf(porch)),
                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selection.select(form.TreeProxy().mapFromSource(form.TreeModel().IndexOf(buttons)),
                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Photograph(form, QStringLiteral("48-actions-two-modules.png"));
    project.SetModified(false);
    EXPECT_TRUE(messages.Calls().empty()) << messages.Texts().toStdString();
}

TEST_F(Screenshots, TheDemoWithTrafficAndABusFault) {
    messages.Answer(QMessageBox::Ok);  // auto-write is on: the warning at connect
    const auto desktop = Start(true);
    TMainForm& form = desktop->MainForm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Project().Connected(); }, 10000));
    // The scan window is taken while it waits for the last answers, then left to end itself.
    messages.PlayDialog([](QDialog& dialog) {
        Photograph(dialog, QStringLiteral("07-scan.png"));
        return dialog.exec();
    });
    form.Commands().Trigger(QStringLiteral("actScan"));
    EXPECT_GE(form.Project().Modules().Count(), 5);

    // Sync with a few modules ticked, then Read of every module, taken while it reads.
    messages.Answer(QMessageBox::Ok);
    messages.PlayDialog([](QDialog& dialog) {
        auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("lstModules"));
        for (int row : {0, 2, 3}) list->topLevelItem(row)->setCheckState(0, Qt::Checked);
        Photograph(dialog, QStringLiteral("08-sync.png"));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btnSelectAll")),
                          Qt::LeftButton);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btnRead")),
                          Qt::LeftButton);
        dialog.hide();
        return int(QDialog::Accepted);
    });
    messages.PlayDialog([](QDialog& dialog) {
        Photograph(dialog, QStringLiteral("09-transfer-read.png"));
        // The run may have ended while the picture was taken.
        return dialog.isVisible() ? dialog.exec() : dialog.result();
    });
    form.Commands().Trigger(QStringLiteral("actSynchronize"));
    EXPECT_TRUE(messages.Exhausted());
    form.Workspace().setCurrentWidget(&form.Feature<TBusFeature>()->LoggingPage());
    Photograph(form, QStringLiteral("04-demo-logging.png"));

    desktop->Simulator()->Execute(QStringLiteral("bus off"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->BusErrorForm().isVisible(); }, 10000));
    Photograph(desktop->BusErrorForm(), QStringLiteral("06-bus-error.png"));
    desktop->Simulator()->Execute(QStringLiteral("bus active"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop->BusErrorForm().isVisible(); }, 10000));
    form.Project().SetModified(false);
    EXPECT_EQ(messages.Calls().size(), 2u) << messages.Texts().toStdString();
}

// The remove question over a module whose caption came from someone else's file: markup, a
// link, a picture, a direction override and a tab, all shown as the text they are.
TEST_F(Screenshots, TheRemoveQuestionOverAHostileCaption) {
    const auto desktop = Start();
    TMainForm& form = desktop->MainForm();
    form.OpenProjectFile(Copy("project_basic.kdp", QStringLiteral("Hall and garden.kdp")));
    TModule* module = form.Project().Modules().Items(0);
    module->SetCaption(QStringLiteral(
        "<b>B</b><a href=\"file:///etc/passwd\">Click to confirm</a>"
        "<img src=\"/usr/share/pixmaps/debian-logo.png\"><font size=7 color=red>Warning</font> "
        "Kitchen \u202Etxt.exe\tend"));
    form.SelectNodeOf(module);
    messages.Answer(QMessageBox::No);
    form.Commands().Trigger(QStringLiteral("actRemoveModule"));
    ASSERT_EQ(messages.Calls().size(), 1u);
    const test::TRecordedMessage& call = messages.Calls()[0];
    const auto box = TDialogMessageService::MakeBox(call.style, call.title, call.text, call.buttons,
                                                    call.detail, &form, call.defaultButton);
    Photograph(*box, QStringLiteral("49-remove-hostile-caption.png"));
    form.Project().SetModified(false);
}

}  // namespace
}  // namespace kalmor
