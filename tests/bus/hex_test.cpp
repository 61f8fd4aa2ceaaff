/*
 * Checks that Hex writes upper-case digits padded with leading zeros to the given width, never
 * cuts off digits a value needs, and gives one digit for zero even at width 0.
 */
#include <gtest/gtest.h>

#include "bus/hex.h"

namespace kalmor {
namespace {

TEST(HexTest, UpperCaseDigitsPaddedToAtLeastTheWidth) {
    const struct {
        unsigned value;
        int digits;
        const char* text;
    } cases[] = {
        {0x00, 2, "00"},     {0x05, 2, "05"},         {0xab, 2, "AB"},
        {0xFF, 2, "FF"},     {0x3F, 4, "003F"},       {0x1025, 4, "1025"},
        {0xBEEF, 4, "BEEF"}, {0x0, 1, "0"},           {0xC, 1, "C"},
        {0x1E, 1, "1E"},     {0x1025, 2, "1025"},     {0x12345, 4, "12345"},
        {0x0, 0, "0"},       {0x7, 10, "0000000007"}, {0xFFFFFFFF, 2, "FFFFFFFF"},
    };
    // Each value is streamed in hex on failure, so a failing case can be identified.
    for (const auto& c : cases)
        EXPECT_EQ(Hex(c.value, c.digits), QString::fromLatin1(c.text))
            << std::hex << c.value << " in " << c.digits;
}

}  // namespace
}  // namespace kalmor
