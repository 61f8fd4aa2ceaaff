#pragma once

#include <QString>

namespace kalmor {

// `value` as upper-case hexadecimal digits, zero-padded to at least `digits` (a larger value
// keeps all its digits): Hex(0x5, 2) is "05", Hex(0x1025, 2) is "1025".
QString Hex(unsigned value, int digits);

}  // namespace kalmor
