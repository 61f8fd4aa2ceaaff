#include "model/helpers.h"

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

QString Numbered(const char* stem, int number) {
    return QLatin1StringView(stem) + QLatin1Char(' ') + QString::number(number);
}

QString DocumentsFolder() {
    return DocumentsFolderOrThrow(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

}  // namespace kalmor
