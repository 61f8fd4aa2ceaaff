/*
 * Small shared helpers: formatting memory offsets and numbered names, parsing hex text and
 * separated lists, and finding the documents folder, which throws rather than return an empty
 * path.
 */
#include "model/helpers.h"

#include <charconv>
#include <iterator>
#include <limits>

#include <QStandardPaths>

#include "bus/hex.h"
#include "model/errors.h"

namespace kalmor {

QString MemoryLocation(int index) {
    return Hex(static_cast<unsigned>(index), 4) + QLatin1Char('h');
}

namespace {

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

}  // namespace

// Takes at most eight hex digits with no sign or 0x prefix. Empty text, any other character or a
// value above INT_MAX gives fallback: e.g. 80000000 gives fallback, while 7FFFFFFF gives
// 2147483647.
int HexToIntDef(const QString& text, int fallback) {
    const QString digits = text.trimmed();
    if (digits.isEmpty() || digits.size() > 8) return fallback;
    qint64 value = 0;
    for (QChar c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0) return fallback;
        value = value * 16 + digit;
    }
    if (value > std::numeric_limits<int>::max()) return fallback;
    return static_cast<int>(value);
}

// Blank text gives an empty list rather than one empty item; otherwise empty pieces stay, e.g. "a,
// ,b" gives a, an empty item and b.
QStringList SplitTrimmed(const QString& text, QChar separator) {
    QStringList items;
    if (text.trimmed().isEmpty()) return items;
    for (const QString& item : text.split(separator)) items.append(item.trimmed());
    return items;
}

QString DocumentsFolderOrThrow(const QString& located) {
    if (located.isEmpty()) throw EPathError("Could not determine My Documents path");
    return located;
}

// E.g. ("Button", 3) gives "Button 3"; 16 chars hold any int with its sign, and each stem byte
// widens to one Latin-1 character.
QString Numbered(const char* stem, int number) {
    // Built in place: a Latin-1 stem joined to Qt's number formatting cost over a thousand
    // instructions a name.
    char digits[16];
    const char* const end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    const QLatin1StringView head(stem);
    QString text(head.size() + 1 + (end - digits), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (const char c : head) *out++ = static_cast<char16_t>(static_cast<unsigned char>(c));
    *out++ = u' ';
    for (const char* d = digits; d != end; ++d) *out++ = static_cast<char16_t>(*d);
    return text;
}

QString DocumentsFolder() {
    return DocumentsFolderOrThrow(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

}  // namespace kalmor
