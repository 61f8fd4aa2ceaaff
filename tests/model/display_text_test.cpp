#include <gtest/gtest.h>

#include "model/display_text.h"

namespace kalmor {
namespace {

// What a name from a file shows as: printable text of any script as it is, every control and
// every other character that does not print as an escape a reader can see and type.
TEST(DisplayTextTest, EscapesWhatDoesNotPrint) {
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {QStringLiteral("Hall light 1"), QStringLiteral("Hall light 1")},
        {QString(), QString()},
        {QStringLiteral("\u00E9t\u00E9 \u20AC \u0416 \u05D0 \u4E2D \U0001F600 \u00A0"),
         QStringLiteral("\u00E9t\u00E9 \u20AC \u0416 \u05D0 \u4E2D \U0001F600 \u00A0")},
        {QStringLiteral("a\tb\nc"), QStringLiteral("a\\x09b\\x0Ac")},
        {QStringLiteral("\x1B]0;title\a"), QStringLiteral("\\x1B]0;title\\x07")},
        {QStringLiteral("del\u007F c1\u0085\u009B"), QStringLiteral("del\\x7F c1\\x85\\x9B")},
        {QStringLiteral("\u202Eevil.exe"), QStringLiteral("\\u202Eevil.exe")},
        {QStringLiteral("\u200E\u200F\u2066\u2069"),
         QStringLiteral("\\u200E\\u200F\\u2066\\u2069")},
        {QString(QChar(0xD800)) + QStringLiteral("x"), QStringLiteral("\\uD800x")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(EscapedForDisplay(c.text), c.shown);
        EXPECT_EQ(NeedsEscapeForDisplay(c.text), c.shown != c.text);
    }
}

}  // namespace
}  // namespace kalmor
