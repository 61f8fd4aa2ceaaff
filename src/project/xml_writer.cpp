/*
 * Builds an indented UTF-8 XML document in one growing byte array, written by hand. StartElement
 * opens a start tag that stays unclosed, so Attribute can still append to it. The tag is closed by
 * the next element or text, or finished as an empty-element tag by EndElement. The stack open_
 * gives both the indentation and the name for each end tag. Text and attribute values pass through
 * AppendEscaped, which reports characters it had to drop.
 */
#include "project/xml_writer.h"

#include "bus/hex.h"

namespace kalmor {
namespace {

// Characters written as they are: printable ASCII apart from XML's markup characters.
bool IsPlain(char16_t c) {
    return c >= 0x20 && c < 0x7F && c != '<' && c != '>' && c != '&' && c != '"';
}

// A null result means no escape is needed. Tab and line feed become references only inside
// attributes, because XML attribute normalization would otherwise read them back as spaces.
const char* Escape(char16_t c, bool attribute) {
    switch (c) {
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '&':
            return "&amp;";
        case '"':
            return "&quot;";
        case '\r':
            return "&#13;";
        case '\t':
            return attribute ? "&#9;" : "\t";
        case '\n':
            return attribute ? "&#10;" : "\n";
        default:
            return nullptr;
    }
}

// Only reached for characters from 0x80 up, so the one-byte form is never needed. For example,
// 0xE9 gives 0xC3 then 0xA9.
void AppendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
    }
    out += char(0x80 | (c & 0x3F));
}

}  // namespace

void TXmlWriter::CloseStartTag() {
    if (!startTagOpen_) return;
    document_ += '>';
    startTagOpen_ = false;
}

void TXmlWriter::StartElement(std::string_view name) {
    CloseStartTag();
    if (!document_.isEmpty()) document_ += '\n';
    // Indents two spaces per element that is still open: a grandchild of the root gets four.
    document_.append(qsizetype(2 * open_.size()), ' ');
    document_ += '<';
    document_.append(name.data(), qsizetype(name.size()));
    // Only a view is kept, so the name's characters must stay alive until its element ends.
    open_.push_back(name);
    startTagOpen_ = true;
}

// Valid only between StartElement and anything written into that element, since it appends
// straight into the open start tag.
bool TXmlWriter::Attribute(std::string_view name, QStringView value) {
    document_ += ' ';
    document_.append(name.data(), qsizetype(name.size()));
    document_ += "=\"";
    const bool sound = AppendEscaped(value, true);
    document_ += '"';
    return sound;
}

bool TXmlWriter::TextElement(std::string_view name, QStringView text) {
    // An empty text writes `<name/>` and escapes nothing, so it counts as sound.
    if (!StartTextElement(name, text.isEmpty())) return true;
    const bool sound = AppendEscaped(text, false);
    EndTextElement(name);
    return sound;
}

void TXmlWriter::HexElement(std::string_view name, std::span<const std::uint8_t> bytes) {
    if (!StartTextElement(name, bytes.empty())) return;
    const qsizetype at = document_.size();
    // Makes room for two characters per byte first, which HexDigits then fills in place.
    document_.resize(at + 2 * qsizetype(bytes.size()));
    HexDigits(bytes.data(), bytes.size(), document_.data() + at);
    EndTextElement(name);
}

bool TXmlWriter::StartTextElement(std::string_view name, bool empty) {
    StartElement(name);
    if (empty) {
        EndElement();
        return false;
    }
    CloseStartTag();
    return true;
}

void TXmlWriter::EndTextElement(std::string_view name) {
    document_ += "</";
    document_.append(name.data(), qsizetype(name.size()));
    document_ += '>';
    Ended();
}

void TXmlWriter::Ended() {
    open_.pop_back();
    // Once the root closes, a final line break ends the file.
    if (open_.empty()) document_ += '\n';
}

void TXmlWriter::EndElement() {
    const std::string_view name = open_.back();
    // A still-open start tag means the element got no children or text.
    if (startTagOpen_) {
        document_ += "/>";
        startTagOpen_ = false;
    } else {
        document_ += '\n';
        // The end tag lines up with its own start tag. With open_ holding root and child, the
        // child's end tag gets two spaces.
        document_.append(qsizetype(2 * (open_.size() - 1)), ' ');
        document_ += "</";
        document_.append(name.data(), qsizetype(name.size()));
        document_ += '>';
    }
    Ended();
}

// For example, "a<b" copies "a" as a run, writes "&lt;" for '<', then copies "b" as a second run.
bool TXmlWriter::AppendEscaped(QStringView text, bool attribute) {
    bool sound = true;
    qsizetype i = 0;
    while (i < text.size()) {
        // A run of plain characters (the whole of an image's digits) goes in at once.
        qsizetype end = i;
        while (end < text.size() && IsPlain(text[end].unicode())) ++end;
        if (end > i) {
            const qsizetype at = document_.size();
            document_.resize(at + end - i);
            char* out = document_.data() + at;
            for (; i < end; ++i) *out++ = char(text[i].unicode());
            // Stops here because the step below would read past the end.
            if (i == text.size()) break;
        }
        const char16_t c = text[i++].unicode();
        if (const char* escaped = Escape(c, attribute)) {
            document_ += escaped;
        } else if (c < 0x80) {
            sound = sound && c == 0x7F;  // other control characters have no place in XML
            if (c == 0x7F) document_ += char(c);
        } else if (QChar::isHighSurrogate(c) && i < text.size() &&
                   QChar::isLowSurrogate(text[i].unicode())) {
            AppendUtf8(document_, QChar::surrogateToUcs4(c, text[i++].unicode()));
        } else if (QChar::isSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
            sound = false;
        } else {
            AppendUtf8(document_, c);
        }
    }
    return sound;
}

}  // namespace kalmor
