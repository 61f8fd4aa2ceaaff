/*
 * Checks the bus fault window through its public calls: BusStatus reports decide whether it shows,
 * the close button and Escape dismiss it, a running modal dialog makes it step aside, and Reset
 * drops a pending fault. Each test keeps a TScriptedMessages alive and ends by asserting that its
 * Calls() list is empty, so the window is expected to warn only through itself. The first test
 * replays scripted sequences on a fresh form each time; the other two follow one form through a
 * fixed order of steps.
 */
#include <gtest/gtest.h>

#include <vector>

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include "ui/bus/bus_error_form.h"
#include "ui/gui_support.h"

namespace kalmor {
namespace {

// In every sequence the window is up exactly while the last report had the bus inactive or the
// buffer full; for example {true, true} shows it and {true, false} hides it, while {false, false}
// shows it again even after a close by hand.
TEST(BusErrorForm, ShownWhileTheInterfaceReportsAFaultAndHiddenByCloseUntilTheNext) {
    enum TStep { kReport, kCloseButton };
    struct TEvent {
        TStep step;
        bool busActive;
        bool bufferFull;
        // For a close-button step the two flags are not read; only this expected visibility
        // counts.
        bool visible;  // afterwards
    };
    const struct {
        const char* what;
        std::vector<TEvent> events;
    } sequences[] = {
        {"buffer full, then ready", {{kReport, true, true, true}, {kReport, true, false, false}}},
        {"bus off, buffer ready alone, bus active",
         {{kReport, false, false, true},
          {kReport, false, false, true},
          {kReport, true, false, false}}},
        {"closed by hand during a fault",
         {{kReport, true, true, true},
          {kCloseButton, false, false, false},
          {kReport, true, false, false},
          {kReport, false, false, true}}},
        {"both faults clear one by one",
         {{kReport, false, true, true},
          {kReport, true, true, true},
          {kReport, false, false, true},
          {kReport, true, false, false},
          {kReport, true, false, false}}},
    };
    // Created before any form so that it is in place for every sequence; its recorded calls are
    // checked once all sequences have run.
    test::TScriptedMessages messages;
    for (const auto& sequence : sequences) {
        SCOPED_TRACE(sequence.what);
        // A fresh form per sequence, so a dismissal or visibility left by one sequence cannot
        // carry into the next; each must start hidden.
        TBusErrorForm form;
        EXPECT_FALSE(form.isVisible());
        int index = 0;
        for (const TEvent& event : sequence.events) {
            if (event.step == kReport)
                form.BusStatus(event.busActive, event.bufferFull);
            else
                QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("btnClose")),
                                  Qt::LeftButton);
            // The step index goes into the failure text because SCOPED_TRACE names only the
            // sequence.
            EXPECT_EQ(form.isVisible(), event.visible) << "event " << index;
            ++index;
        }
    }
    EXPECT_TRUE(messages.Calls().empty()) << messages.Texts().toStdString();
}

// Staying on top, the window would cover a modal window and could not be closed while that runs:
// it steps aside for it, and comes back only if the fault still holds and was not dismissed.
TEST(BusErrorForm, StepsAsideWhileAModalWindowRuns) {
    test::TScriptedMessages messages;
    TBusErrorForm form;
    QDialog modal;
    modal.setModal(true);
    const auto modalShown = [&](bool shown) {
        modal.setVisible(shown);
        // Processing events lets the form react to the dialog being shown or hidden before the
        // caller checks visibility.
        QCoreApplication::processEvents();
    };
    // An inactive bus is a fault, so the window shows before any modal dialog runs.
    form.BusStatus(false, false);
    ASSERT_TRUE(form.isVisible());
    modalShown(true);
    EXPECT_FALSE(form.isVisible());
    form.BusStatus(false, true);  // a report while the modal window runs
    EXPECT_FALSE(form.isVisible());
    // The fault still holds and was not dismissed, so the window comes back once the dialog is
    // gone.
    modalShown(false);
    EXPECT_TRUE(form.isVisible());

    modalShown(true);
    form.BusStatus(true, false);  // healed meanwhile
    modalShown(false);
    EXPECT_FALSE(form.isVisible());

    form.BusStatus(false, false);
    QTest::keyClick(&form, Qt::Key_Escape);  // dismissed: stays away after the next modal
    EXPECT_FALSE(form.isVisible());
    modalShown(true);
    modalShown(false);
    EXPECT_FALSE(form.isVisible());

    form.BusStatus(false, false);
    // After Reset no fault is pending, so closing the next modal dialog must not bring the window
    // back.
    form.Reset();  // the connection went
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Pending());
    modalShown(true);
    modalShown(false);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(messages.Calls().empty()) << messages.Texts().toStdString();
}

TEST(BusErrorForm, WarnsWithItsTextOnTopWithoutBlocking) {
    test::TScriptedMessages messages;
    TBusErrorForm form;
    form.BusStatus(false, false);
    // Waiting for exposure gives the labels their real geometry before the wrapped-text height
    // check below.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    EXPECT_EQ(form.windowTitle(), QStringLiteral("Communication error received"));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(form.isModal());
    const auto* title = form.findChild<QLabel*>(QStringLiteral("lblTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Communication error received"));
    EXPECT_TRUE(title->font().bold());
    const auto* text = form.findChild<QLabel*>(QStringLiteral("lblMessage"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(),
              QStringLiteral("KalmorDesk has just received a packet that indicates something is "
                             "wrong with your installation.\n\nPlease check your wiring and check "
                             "if everything is powered up correctly.\n\n\nThis dialog will close "
                             "once the bus has been restored."));
    EXPECT_TRUE(text->wordWrap());
    // The whole wrapped text fits.
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    const auto* icon = form.findChild<QLabel*>(QStringLiteral("imgWarning"));
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());

    auto* help = form.findChild<QPushButton*>(QStringLiteral("btnHelp"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), QStringLiteral("&Help"));
    QTest::mouseClick(help, Qt::LeftButton);
    // The help button opens topic 590 and leaves the warning window up.
    EXPECT_EQ(test::ShownHelpTopic(form), 590);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("btnClose"))->text(),
              QStringLiteral("&Close"));
    EXPECT_TRUE(messages.Calls().empty()) << messages.Texts().toStdString();
}

}  // namespace
}  // namespace kalmor
