#include "bus/hex.h"

#include <algorithm>

namespace kalmor {

QString Hex(unsigned value, int digits) {
    // Made by hand: Qt's argument formatting costs more than the rest of a large JSON dump.
    char16_t reversed[2 * sizeof value];
    int count = 0;
    do {
        reversed[count++] = u"0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    const int width = std::max(count, digits);
    QString text(width, u'0');
    for (int i = 0; i < count; ++i) text[width - 1 - i] = QChar(reversed[i]);
    return text;
}

}  // namespace kalmor
