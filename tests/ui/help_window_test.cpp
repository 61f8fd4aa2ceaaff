/*
 * Tests THelpWindow: that ShowTopic shows the asked topic or falls back to the index, that every
 * link between help pages names a page that exists in the ":/help" resources, and that following a
 * link from the keyboard updates CurrentTopic to match the page shown.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>

#include "ui/frame/help_window.h"

namespace kalmor {
namespace {

// Returns the plain text of the window's "txtHelp" browser, or an empty string (after a failure)
// when there is no such browser.
QString ShownText(const THelpWindow& window) {
    const auto* browser = window.findChild<QTextBrowser*>(QStringLiteral("txtHelp"));
    EXPECT_NE(browser, nullptr);
    return browser != nullptr ? browser->toPlainText() : QString();
}

// Unknown topics, here 99999 and -1, fall back to the index topic 10; each case is identified by a
// sentence that appears only in that topic's text.
TEST(HelpWindow, ShowsTheAskedTopicOrTheIndex) {
    const struct {
        int asked;
        int shown;
        const char* text;  // a sentence only that topic holds
    } cases[] = {
        {10, 10, "configures the modules of a Kalmor home-automation bus"},
        {80, 80, "makes one by scanning the bus"},
        {410, 410, "Only write changes"},
        {630, 630, "Synchronise the project with the modules"},
        {99999, 10, "configures the modules of a Kalmor home-automation bus"},
        {-1, 10, "configures the modules of a Kalmor home-automation bus"},
    };
    THelpWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("KalmorDesk Help"));
    EXPECT_FALSE(window.isModal());
    for (const auto& c : cases) {
        // Hidden before each call, so isVisible proves ShowTopic showed the window itself.
        window.hide();
        window.ShowTopic(c.asked);
        EXPECT_TRUE(window.isVisible()) << c.asked;
        EXPECT_EQ(window.CurrentTopic(), c.shown) << c.asked;
        EXPECT_TRUE(ShownText(window).contains(QString::fromLatin1(c.text)))
            << c.asked << ": " << ShownText(window).left(200).toStdString();
    }
}

// A broken link between topics would leave the reader on an empty page.
TEST(HelpWindow, EveryLinkBetweenTopicsLeadsToATopic) {
    const QStringList pages = QDir(QStringLiteral(":/help")).entryList({QStringLiteral("*.html")});
    ASSERT_GE(pages.size(), 3);
    // Captures each href up to the closing quote or a '#', so a fragment is dropped and a link
    // made of a fragment alone does not match at all.
    const QRegularExpression href(QStringLiteral("href=\"([^\"#]+)"));
    for (const QString& page : pages) {
        QFile file(QStringLiteral(":/help/") + page);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
        const QString html = QString::fromUtf8(file.readAll());
        for (auto match = href.globalMatch(html); match.hasNext();) {
            const QString target = match.next().captured(1);
            EXPECT_TRUE(QFile::exists(QStringLiteral(":/help/") + target))
                << page.toStdString() << " -> " << target.toStdString();
        }
    }
    // The named topic constants must each have a page, and an unknown number must not.
    EXPECT_TRUE(THelpWindow::TopicExists(THelpWindow::kIndexTopic));
    EXPECT_TRUE(THelpWindow::TopicExists(THelpWindow::kNewProjectTopic));
    EXPECT_TRUE(THelpWindow::TopicExists(THelpWindow::kShortcutKeysTopic));
    EXPECT_FALSE(THelpWindow::TopicExists(99999));
}

TEST(HelpWindow, FollowingALinkKeepsTheTopicNumberInStep) {
    THelpWindow window;
    window.ShowTopic(THelpWindow::kIndexTopic);
    auto* browser = window.findChild<QTextBrowser*>(QStringLiteral("txtHelp"));
    ASSERT_NE(browser, nullptr);
    // The index's first link leads to creating a new project; follow it from the keyboard.
    browser->setFocus();
    // Tab moves the keyboard focus to the index's first link and Return follows it.
    QTest::keyClick(browser, Qt::Key_Tab);
    QTest::keyClick(browser, Qt::Key_Return);
    EXPECT_EQ(window.CurrentTopic(), THelpWindow::kNewProjectTopic);
    EXPECT_TRUE(ShownText(window).contains(QStringLiteral("makes one by scanning the bus")));
}

}  // namespace
}  // namespace kalmor
