/*
 * Checks the text helpers against tables of inputs: HexToIntDef returns the fallback for anything
 * but ASCII hex digits, SplitTrimmed trims fields on a chosen separator, Numbered joins stem and
 * number, and DocumentsFolderOrThrow passes a path through but throws EPathError on an empty one.
 */
#include <gtest/gtest.h>

#include "model/errors.h"
#include "model/helpers.h"

namespace kalmor {
namespace {

TEST(HelpersTest, HexToIntDefFallsBackOnAnythingButHex) {
    struct Case {
        QString text;
        int expected;
    };
    // Accepted are surrounding blanks and either letter case; refused are prefixes, signs, inner
    // blanks and values above 7FFFFFFFh, such as 80000000 or 123456789.
    const Case cases[] = {
        {"0A", 10},
        {"1025", 0x1025},
        {"ff", 255},
        {" 7F ", 0x7F},
        {"7FFFFFFF", 0x7FFFFFFF},
        {"", -1},
        {"  ", -1},
        {"G1", -1},
        {"1 2", -1},
        {"0x10", -1},
        {"-1", -1},
        {"80000000", -1},
        {"123456789", -1},
        {QString::fromUtf8("\u0661"), -1},  // a non-ASCII digit is no hex digit
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexToIntDef(c.text, -1), c.expected) << c.text.toStdString();
}

TEST(HelpersTest, SplitTrimmedKeepsPositions) {
    EXPECT_EQ(SplitTrimmed(" a , b,c "), (QStringList{"a", "b", "c"}));
    // An empty field between two separators stays, so later fields keep their positions; only an
    // empty or blank whole text gives no fields at all.
    EXPECT_EQ(SplitTrimmed("a,,b"), (QStringList{"a", "", "b"}));
    EXPECT_EQ(SplitTrimmed("x; y", ';'), (QStringList{"x", "y"}));
    EXPECT_TRUE(SplitTrimmed("").isEmpty());
    EXPECT_TRUE(SplitTrimmed("   ").isEmpty());
}

TEST(HelpersTest, NumberedJoinsStemAndNumberWithOneBlank) {
    struct Case {
        const char* stem;
        int number;
        QString expected;
    };
    const char latin1[] = {'P', 'i', '\xE8', 'c', 'e', '\0'};  // a stem beyond ASCII stays Latin-1
    const Case cases[] = {
        {"Relay", 3, "Relay 3"},
        {"Zone", 12, "Zone 12"},
        {"", 0, " 0"},
        {"Step", -7, "Step -7"},
        {"Timer", 2147483647, "Timer 2147483647"},
        {latin1, 1, QString::fromUtf8("Pi\u00E8ce 1")},
    };
    for (const auto& c : cases) EXPECT_EQ(Numbered(c.stem, c.number), c.expected) << c.stem;
}

TEST(HelpersTest, DocumentsFolderFailsWithoutAPath) {
    EXPECT_EQ(DocumentsFolderOrThrow("/home/u/Documents"), "/home/u/Documents");
    try {
        DocumentsFolderOrThrow(QString());
        ADD_FAILURE();
    } catch (const EPathError& e) {
        EXPECT_STREQ(e.what(), "Could not determine My Documents path");
    }
}

}  // namespace
}  // namespace kalmor
