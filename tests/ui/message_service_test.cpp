/*
 * Checks that QtFileFilter turns a '|'-separated list of description and pattern pairs into a Qt
 * filter string joined by ';;'. The parentheses show the patterns separated by spaces, and a
 * pattern is appended when the description lacks one.
 */
#include <gtest/gtest.h>

#include "ui/frame/message_service.h"

namespace kalmor {
namespace {

TEST(QtFileFilter, TurnsDescriptionPatternPairsIntoQtFilters) {
    const struct {
        const char* pairs;
        const char* expected;
    } cases[] = {
        {"KalmorDesk Project File (*.kdp)|*.kdp|All Files (*.*)|*.*",
         "KalmorDesk Project File (*.kdp);;All Files (*.*)"},
        {"KalmorDesk 6/7 Project File (*.kp;*.ini)|*.kp;*.ini|All Files (*.*)|*.*",
         "KalmorDesk 6/7 Project File (*.kp *.ini);;All Files (*.*)"},
        {"Dumps|*.mod", "Dumps (*.mod)"},
        {"", ""},
    };
    // An empty pair list must give an empty filter. Each failure prints its input string.
    for (const auto& c : cases)
        EXPECT_EQ(QtFileFilter(QString::fromUtf8(c.pairs)), QString::fromUtf8(c.expected))
            << c.pairs;
}

}  // namespace
}  // namespace kalmor
