#include "project/xml_writer.h"

namespace kalmor {
namespace {

// Characters written as they are: printable ASCII apart from XML's markup characters.
bool IsPlain(char16_t c) {
    return c >= 0x20 && c < 0x7F && c != '<' && c != '>' && c != '&' && c != '"';
}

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
    document_.append(qsizetype(2 * open_.size()), ' ');
    document_ += '<';
    document_.append(name.data(), qsizetype(name.size()));
    open_.push_back(name);
    startTagOpen_ = true;
}

bool TXmlWriter::Attribute(std::string_view name, QStringView value) {
    document_ += ' ';
    document_.append(name.data(), qsizetype(name.size()));
    document_ += "=\"";
    const bool sound = AppendEscaped(value, true);
    document_ += '"';
    return sound;
}

bool TXmlWriter::TextElement(std::string_view name, QStringView text) {
    StartElement(name);
    if (text.isEmpty()) {
        EndElement();
        return true;
    }
    CloseStartTag();
    const bool sound = AppendEscaped(text, false);
    document_ += "</";
    document_.append(name.data(), qsizetype(name.size()));
    document_ += '>';
    open_.pop_back();
    return sound;
}

void TXmlWriter::EndElement() {
    const std::string_view name = open_.back();
    open_.pop_back();
    if (startTagOpen_) {
        document_ += "/>";
        startTagOpen_ = false;
        return;
    }
    document_ += '\n';
    document_.append(qsizetype(2 * open_.size()), ' ');
    document_ += "</";
    document_.append(name.data(), qsizetype(name.size()));
    document_ += '>';
}

bool TXmlWriter::AppendEscaped(QStringView text, bool attribute) {
    bool sound = true;
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (IsPlain(c)) continue;
        document_ += text.mid(plainFrom, i - plainFrom).toLatin1();
        plainFrom = i + 1;
        if (const char* escaped = Escape(c, attribute)) {
            document_ += escaped;
        } else if (c < 0x80) {
            sound = sound && c == 0x7F;  // other control characters have no place in XML
            if (c == 0x7F) document_ += char(c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                   QChar::isLowSurrogate(text[i + 1].unicode())) {
            AppendUtf8(document_, QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            plainFrom = ++i + 1;
        } else if (QChar::isSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
            sound = false;
        } else {
            AppendUtf8(document_, c);
        }
    }
    document_ += text.mid(plainFrom).toLatin1();
    return sound;
}

}  // namespace kalmor
