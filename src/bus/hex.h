#pragma once

#include <cstddef>
#include <cstdint>

#include <QString>

namespace kalmor {

// `value` as upper-case hexadecimal digits, zero-padded to at least `digits` (a larger value
// keeps all its digits): Hex(0x5, 2) is "05", Hex(0x1025, 2) is "1025".
QString Hex(unsigned value, int digits);

// Each byte as two upper-case hex digits, the first byte first, into out (2 * count units, of
// any character type): the text of a memory image.
template <typename Unit>
void HexDigits(const std::uint8_t* bytes, std::size_t count, Unit* out) {
    for (std::size_t i = 0; i < count; ++i) {
        *out++ = static_cast<Unit>("0123456789ABCDEF"[bytes[i] >> 4]);
        *out++ = static_cast<Unit>("0123456789ABCDEF"[bytes[i] & 0x0F]);
    }
}

}  // namespace kalmor
