#include "cli/json_writer.h"

#include <algorithm>
#include <string_view>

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

// Characters a viewer does not show as themselves: DEL and the C1 controls, and the controls
// that turn the direction of the text around them, so a name cannot pass for another one.
bool Invisible(char32_t c) {
    return (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// The length of the UTF-8 sequence at `at` when it encodes an Invisible character, else 0.
size_t InvisibleSequence(std::string_view bytes, size_t at) {
    const auto byte = [&](size_t i) {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u;
    };
    const unsigned lead = byte(at);
    if (lead == 0x7F) return 1;
    if (lead == 0xC2 && byte(at + 1) >= 0x80 && byte(at + 1) <= 0x9F) return 2;
    if (lead != 0xE2 || (byte(at + 1) & 0xC0) != 0x80 || (byte(at + 2) & 0xC0) != 0x80) return 0;
    const char32_t c = 0x2000 | ((byte(at + 1) & 0x3F) << 6) | (byte(at + 2) & 0x3F);
    return Invisible(c) ? 3 : 0;
}

char32_t DecodeInvisible(std::string_view sequence) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(sequence[i]); };
    switch (sequence.size()) {
        case 1:
            return byte(0);
        case 2:
            return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        default:
            return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    }
}

}  // namespace

void TJsonWriter::BeginObject() {
    Separate();
    buffer_ += '{';
    comma_ = false;
}

void TJsonWriter::EndObject() {
    buffer_ += '}';
    comma_ = true;
    Wrote();
}

void TJsonWriter::BeginArray() {
    Separate();
    buffer_ += '[';
    comma_ = false;
}

void TJsonWriter::EndArray() {
    buffer_ += ']';
    comma_ = true;
    Wrote();
}

void TJsonWriter::Key(std::string_view key) {
    Separate();
    buffer_ += '"';
    buffer_ += key;
    buffer_ += "\":";
    comma_ = false;
}

void TJsonWriter::Key(const QString& key) {
    Separate();
    AppendString(buffer_, key);
    buffer_ += ':';
    comma_ = false;
}

void TJsonWriter::PlainString(std::string_view text) {
    Separate();
    buffer_ += '"';
    buffer_ += text;
    buffer_ += '"';
    comma_ = true;
}

void TJsonWriter::String(const QString& text) {
    Separate();
    AppendString(buffer_, text);
    comma_ = true;
}

void TJsonWriter::Int(qint64 value) {
    Separate();
    AppendNumber(buffer_, value);
    comma_ = true;
}

void TJsonWriter::Bool(bool value) {
    Separate();
    buffer_ += value ? "true" : "false";
    comma_ = true;
}

void TJsonWriter::Json(std::string_view json) {
    Separate();
    AppendJson(buffer_, json);
    comma_ = true;
}

void TJsonWriter::AppendJson(std::string& out, std::string_view json) {
    // The escaped characters are none of JSON's own syntax: they can only stand in a string.
    size_t copied = 0;
    for (size_t at = 0; at < json.size(); ++at) {
        const size_t length = InvisibleSequence(json, at);
        if (length == 0) continue;
        out.append(json.substr(copied, at - copied));
        AppendUnicodeEscape(out, static_cast<char16_t>(DecodeInvisible(json.substr(at, length))));
        at += length - 1;
        copied = at + 1;
    }
    out.append(json.substr(copied));
}

// The escapes Qt's writer uses: the two that JSON requires, the short forms of five controls,
// \u00XX for the other controls and \uXXXX (lower-case digits) for a lone surrogate; and beyond
// Qt's, \uXXXX for the Invisible characters. Everything else as UTF-8.
void TJsonWriter::AppendString(std::string& out, const QString& text) {
    out += '"';
    const char16_t* unit = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const end = unit + text.size();
    const auto plain = [](char16_t u) { return u >= 0x20 && u < 0x7F && u != '"' && u != '\\'; };
    while (unit != end) {
        // A run that needs no escape goes in at once.
        const char16_t* const run = std::find_if_not(unit, end, plain);
        if (run != unit) {
            const size_t at = out.size();
            out.resize(at + size_t(run - unit));
            std::transform(unit, run, out.begin() + qsizetype(at),
                           [](char16_t u) { return static_cast<char>(u); });
            unit = run;
            if (unit == end) break;
        }
        const char16_t u = *unit++;
        if (u < 0x80) {
            out += '\\';
            switch (u) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '\b':
                    out += 'b';
                    break;
                case '\f':
                    out += 'f';
                    break;
                case '\n':
                    out += 'n';
                    break;
                case '\r':
                    out += 'r';
                    break;
                case '\t':
                    out += 't';
                    break;
                default:
                    out.pop_back();
                    AppendUnicodeEscape(out, u);
            }
        } else if (QChar::isHighSurrogate(u) && unit != end && QChar::isLowSurrogate(*unit)) {
            AppendCodePoint(out, QChar::surrogateToUcs4(u, *unit++));
        } else if (QChar::isSurrogate(u) || Invisible(u)) {
            AppendUnicodeEscape(out, u);
        } else {
            AppendCodePoint(out, u);
        }
    }
    out += '"';
}

}  // namespace kalmor::cli
