#include "cli/json_writer.h"

#include <charconv>
#include <iterator>

namespace kalmor::cli {
namespace {

char HexDigit(unsigned value) {
    return static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10);
}

void AppendUnicodeEscape(std::string& out, char16_t unit) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += HexDigit((unit >> shift) & 0xF);
}

void AppendCodePoint(std::string& out, char32_t c) {
    if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
}

}  // namespace

void TJsonWriter::Separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (first_.empty()) return;
    if (!first_.back()) buffer_ += ',';
    first_.back() = false;
}

void TJsonWriter::BeginObject() {
    Separate();
    buffer_ += '{';
    first_.push_back(true);
}

void TJsonWriter::EndObject() {
    first_.pop_back();
    buffer_ += '}';
    Wrote();
}

void TJsonWriter::BeginArray() {
    Separate();
    buffer_ += '[';
    first_.push_back(true);
}

void TJsonWriter::EndArray() {
    first_.pop_back();
    buffer_ += ']';
    Wrote();
}

void TJsonWriter::Key(const char* key) {
    Separate();
    buffer_ += '"';
    buffer_ += key;
    buffer_ += "\":";
    afterKey_ = true;
}

void TJsonWriter::Key(const QString& key) {
    Separate();
    Escape(key);
    buffer_ += ':';
    afterKey_ = true;
}

void TJsonWriter::PlainString(std::string_view text) {
    Separate();
    buffer_ += '"';
    buffer_ += text;
    buffer_ += '"';
}

void TJsonWriter::String(const QString& text) {
    Separate();
    Escape(text);
}

void TJsonWriter::Int(qint64 value) {
    Separate();
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    buffer_.append(digits, size_t(end - digits));
}

void TJsonWriter::Bool(bool value) {
    Separate();
    buffer_ += value ? "true" : "false";
}

void TJsonWriter::Json(const QByteArray& json) {
    Separate();
    buffer_.append(json.constData(), size_t(json.size()));
}

// The escapes Qt's writer uses: the two that JSON requires, the short forms of five controls,
// \u00XX for the other controls and \uXXXX (lower-case digits) for a lone surrogate; everything
// else as UTF-8.
void TJsonWriter::Escape(const QString& text) {
    buffer_ += '"';
    const char16_t* unit = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const end = unit + text.size();
    while (unit != end) {
        const char16_t u = *unit++;
        if (u >= 0x20 && u < 0x80 && u != '"' && u != '\\') {
            buffer_ += static_cast<char>(u);
        } else if (u < 0x80) {
            buffer_ += '\\';
            switch (u) {
                case '"':
                    buffer_ += '"';
                    break;
                case '\\':
                    buffer_ += '\\';
                    break;
                case '\b':
                    buffer_ += 'b';
                    break;
                case '\f':
                    buffer_ += 'f';
                    break;
                case '\n':
                    buffer_ += 'n';
                    break;
                case '\r':
                    buffer_ += 'r';
                    break;
                case '\t':
                    buffer_ += 't';
                    break;
                default:
                    buffer_.pop_back();
                    AppendUnicodeEscape(buffer_, u);
            }
        } else if (QChar::isHighSurrogate(u) && unit != end && QChar::isLowSurrogate(*unit)) {
            AppendCodePoint(buffer_, QChar::surrogateToUcs4(u, *unit++));
        } else if (QChar::isSurrogate(u)) {
            AppendUnicodeEscape(buffer_, u);
        } else {
            AppendCodePoint(buffer_, u);
        }
    }
    buffer_ += '"';
}

}  // namespace kalmor::cli
