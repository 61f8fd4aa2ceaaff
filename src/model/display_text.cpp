#include "model/display_text.h"

#include <algorithm>

namespace kalmor {
namespace {

// Plain printable ASCII, what nearly every name is.
bool PlainAscii(QChar c) {
    return c.unicode() >= 0x20 && c.unicode() < 0x7F;
}

// A pair that makes one printable character.
bool PrintablePair(const QString& text, qsizetype i) {
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() &&
           QChar::isPrint(QChar::surrogateToUcs4(text[i], text[i + 1]));
}

}  // namespace

bool NeedsEscapeForDisplay(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (PlainAscii(text[i]) || text[i].isPrint()) continue;
        if (!PrintablePair(text, i)) return true;
        ++i;
    }
    return false;
}

QString EscapedForDisplay(const QString& text) {
    // The common case is kept as it is, without a copy.
    if (std::all_of(text.begin(), text.end(), PlainAscii)) return text;
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (PrintablePair(text, i)) {
            safe += c;
            safe += text[++i];
            continue;
        }
        if (c.isPrint()) {
            safe += c;
            continue;
        }
        const bool byte = c.unicode() <= 0xFF;
        safe += byte ? QStringLiteral("\\x") : QStringLiteral("\\u");
        safe += QString::number(c.unicode(), 16).toUpper().rightJustified(byte ? 2 : 4, u'0');
    }
    return safe;
}

}  // namespace kalmor
