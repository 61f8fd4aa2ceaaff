/*
 * Gathers output as UTF-8 bytes and hands it to a QTextStream's device in one write. AppendUtf8
 * copies ASCII units directly and converts only the rest. Flush first empties the stream's own
 * buffer, so the gathered bytes follow what the stream already held.
 */
#include "cli/utf8_output.h"

#include <charconv>
#include <iterator>

#include <QIODevice>

namespace kalmor::cli {

void AppendUtf8(std::string& bytes, QStringView text) {
    // Nearly every text is ASCII: byte by byte, without a converted copy.
    const char16_t* unit = text.utf16();
    const char16_t* const end = unit + text.size();
    const std::size_t start = bytes.size();
    // Room for one byte per UTF-16 unit, the most the ASCII loop can write; the resize after the
    // loop trims the string to what was actually written.
    bytes.resize(start + std::size_t(text.size()));
    char* out = bytes.data() + start;
    while (unit != end && *unit < 0x80) *out++ = static_cast<char>(*unit++);
    bytes.resize(std::size_t(out - bytes.data()));
    if (unit != end) {
        // Conversion starts at the first non-ASCII unit, so a surrogate pair is never split
        // between the two paths.
        const QByteArray rest = text.sliced(unit - text.utf16()).toUtf8();
        bytes.append(rest.constData(), std::size_t(rest.size()));
    }
}

TUtf8Output& TUtf8Output::operator<<(const QString& text) {
    AppendUtf8(bytes_, text);
    return *this;
}

void AppendNumber(std::string& bytes, long long number) {
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    bytes.append(digits, std::size_t(end - digits));
}

void TUtf8Output::Flush() {
    if (bytes_.empty()) return;
    if (QIODevice* device = out_.device()) {
        out_.flush();  // what the stream holds goes first
        device->write(bytes_.data(), qint64(bytes_.size()));
    } else {
        out_ << QString::fromUtf8(bytes_.data(), qsizetype(bytes_.size()));
    }
    bytes_.clear();
}

}  // namespace kalmor::cli
