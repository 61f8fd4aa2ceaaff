#include "cli/terminal_text.h"

#include <algorithm>

namespace kalmor::cli {

QString TerminalText(const QString& text) {
    // Plain printable ASCII, what nearly every name is, is kept as it is, without a copy.
    const auto plain = [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; };
    if (std::all_of(text.begin(), text.end(), plain)) return text;
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A pair that makes one printable character stays as it is.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() &&
            QChar::isPrint(QChar::surrogateToUcs4(c, text[i + 1]))) {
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

}  // namespace kalmor::cli
