/*
 * Two tests of the About dialog while it is shown on screen: one checks the labels' texts, found
 * by object name, and that no label's text is wider than its room; the other clicks the website
 * link and then OK. Each test keeps a TScriptedMessages alive for its whole run, and the link test
 * reads back what it recorded.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include "ui/frame/about_box.h"
#include "ui/gui_support.h"
#include "version.h"

namespace kalmor {
namespace {

// A missing label fails the test through EXPECT rather than ASSERT, so the helper still returns
// (an empty string) and the remaining checks still run.
QString LabelText(const QWidget& parent, const char* name) {
    const auto* label = parent.findChild<QLabel*>(QString::fromLatin1(name));
    EXPECT_NE(label, nullptr) << name;
    return label != nullptr ? label->text() : QString();
}

TEST(AboutBox, ShowsTheProgramsIdentityUncut) {
    test::TScriptedMessages messages;
    TAboutBox box;
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));

    EXPECT_EQ(box.windowTitle(), QStringLiteral("About KalmorDesk"));
    EXPECT_EQ(LabelText(box, "lblProductName"), QStringLiteral("KalmorDesk"));
    EXPECT_EQ(LabelText(box, "lblDescription"),
              QStringLiteral("Configuration software for Kalmor"));
    // The legal line carries a non-ASCII sign: it must come through as UTF-8.
    EXPECT_EQ(LabelText(box, "lblCopyright"), QString::fromUtf8(kLegalNotice));
    EXPECT_TRUE(LabelText(box, "lblCopyright").contains(QChar(0x00A9)));
    EXPECT_EQ(LabelText(box, "lblVersion"),
              QStringLiteral("KalmorDesk ") + QString::fromLatin1(kVersion));
    EXPECT_EQ(LabelText(box, "lblVersionCaption"), QStringLiteral("Version:"));

    // Nothing is cut off: each text fits the room the layout gave it.
    for (const QLabel* label : box.findChildren<QLabel*>()) {
        // Label text may hold HTML; parsing it and measuring only the plain text keeps markup such
        // as link tags out of the needed width.
        QTextDocument plain;
        plain.setHtml(label->text());
        const int needed = QFontMetrics(label->font()).horizontalAdvance(plain.toPlainText());
        EXPECT_GE(label->contentsRect().width(), needed) << label->objectName().toStdString();
    }
}

TEST(AboutBox, LinkOpensTheWebsiteThroughTheSeamAndOkAccepts) {
    test::TScriptedMessages messages;
    TAboutBox box;
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));

    auto* link = box.findChild<QLabel*>(QStringLiteral("lblWebsite"));
    ASSERT_NE(link, nullptr);
    // Click on the middle of the link's text, where a person would.
    const QRect text = link->contentsRect();
    // The click point is the left edge of the contents plus half the website text's pixel width,
    // at mid height: a 120-pixel text in a rect starting at x 2 gives x 62.
    const int width =
        QFontMetrics(link->font()).horizontalAdvance(QString::fromLatin1(TAboutBox::kWebsite));
    const QPoint onText(text.left() + width / 2, text.center().y());
    QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, onText);
    ASSERT_EQ(messages.Links().size(), 1u) << messages.Texts().toStdString();
    EXPECT_EQ(messages.Links().front(), QUrl(QString::fromLatin1(TAboutBox::kWebsite)));
    // The click must only pass the link on, with no other recorded call such as a message.
    EXPECT_TRUE(messages.Calls().empty()) << messages.Texts().toStdString();

    auto* ok = box.findChild<QPushButton*>(QStringLiteral("btnOK"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("&OK"));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_FALSE(box.isVisible());
}

}  // namespace
}  // namespace kalmor
