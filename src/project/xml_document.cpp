#include "project/xml_document.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <variant>
#include <vector>

#include <QStringConverter>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace kalmor {
namespace {

using uchar = unsigned char;

// pugixml keeps every node and leaves texts as written (references and line ends are resolved
// here, where a bad one can be placed); a document type declaration is kept only to be refused.
// The fragment mode keeps text and CDATA outside the root, which a document may not have.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_comments | pugi::parse_pi |
                                   pugi::parse_declaration | pugi::parse_doctype |
                                   pugi::parse_ws_pcdata | pugi::parse_fragment;

struct TFault {
    qsizetype offset;
    QString reason;
};
using TMaybeFault = std::optional<TFault>;

TFault Fault(qsizetype offset, const char* reason) {
    return {offset, QString::fromLatin1(reason)};
}

struct TSurvey {
    TMaybeFault badCharacter;
    bool ampersands = false;
    bool brackets = false;
    bool carriageReturns = false;
};

// The earlier of two faults: a document is refused for the first thing wrong in it.
TMaybeFault First(TMaybeFault a, TMaybeFault b) {
    if (!a) return b;
    if (!b) return a;
    return b->offset < a->offset ? b : a;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool IsNameChar(char32_t c, bool first) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') return true;
    if (c < 0x80) return !first && ((c >= '0' && c <= '9') || c == '-' || c == '.');
    // Beyond ASCII only the letters of Latin-1: the format's names are ASCII, and general XML
    // readers disagree on the name characters of other scripts.
    return c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7;
}

// One UTF-8 sequence: its character and length, or length 0 when it is not a valid one.
std::pair<char32_t, int> DecodeUtf8(const uchar* p, qsizetype available) {
    const uchar b = p[0];
    if (b < 0x80) return {b, 1};
    int length = 0;
    char32_t c = 0;
    uchar low = 0x80, high = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3, c = b & 0x0F;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4, c = b & 0x07;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return {0, 0};
    }
    if (available < length || p[1] < low || p[1] > high) return {0, 0};
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return {0, 0};
        c = (c << 6) | (p[i] & 0x3F);
    }
    return {c, length};
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Printable ASCII other than '&' and ']', or a tab or line feed: a byte whose character needs no
// closer look. Most of a project file is the digits of its images.
bool IsPlain(uchar b) {
    return (b >= 0x20 && b < 0x80 && b != '&' && b != ']') || b == '\t' || b == '\n';
}

#if defined(__SSE2__) || defined(_M_X64)
// How many bytes from p on are plain, sixteen at a time.
size_t PlainRun(const uchar* p, size_t n) {
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i tab = _mm_set1_epi8('\t'), lineFeed = _mm_set1_epi8('\n');
    const __m128i ampersand = _mm_set1_epi8('&'), bracket = _mm_set1_epi8(']');
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // Compared as signed bytes, everything from 80h up is below a space as well.
        const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(x, tab), _mm_cmpeq_epi8(x, lineFeed));
        __m128i special = _mm_andnot_si128(blank, _mm_cmplt_epi8(x, space));
        special = _mm_or_si128(special, _mm_cmpeq_epi8(x, ampersand));
        special = _mm_or_si128(special, _mm_cmpeq_epi8(x, bracket));
        if (const auto mask = unsigned(_mm_movemask_epi8(special)); mask != 0)
            return i + size_t(std::countr_zero(mask));
    }
    while (i < n && IsPlain(p[i])) ++i;
    return i;
}
#else
size_t PlainRun(const uchar* p, size_t n) {
    size_t i = 0;
    while (i < n && IsPlain(p[i])) ++i;
    return i;
}
#endif

// One pass over every byte up to the first character XML does not allow, noting whether a
// reference, a bracket or a carriage return occurs at all: most files have none, and then their
// texts need no second look.
TSurvey Survey(std::string_view text, qsizetype from) {
    TSurvey survey;
    const auto* data = reinterpret_cast<const uchar*>(text.data());
    const auto size = qsizetype(text.size());
    for (qsizetype i = from; i < size;) {
        i += qsizetype(PlainRun(data + i, size_t(size - i)));
        if (i >= size) break;
        survey.ampersands |= data[i] == '&';
        survey.brackets |= data[i] == ']';
        survey.carriageReturns |= data[i] == '\r';
        const auto [c, length] = DecodeUtf8(data + i, size - i);
        if (length == 0 || !IsXmlChar(c)) {
            survey.badCharacter = Fault(i, "Invalid XML character.");
            break;
        }
        i += length;
    }
    return survey;
}

struct TEntity {
    std::string_view name;
    char value;
};
constexpr TEntity kEntities[] = {
    {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};

// The character a character reference ("#65", "#x41") names, or nullopt.
std::optional<char32_t> CharacterReference(std::string_view digits) {
    int base = 10;
    if (!digits.empty() && digits.front() == 'x') {
        base = 16;
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    char32_t value = 0;
    for (char d : digits) {
        int digit = -1;
        if (d >= '0' && d <= '9') digit = d - '0';
        if (base == 16 && d >= 'a' && d <= 'f') digit = d - 'a' + 10;
        if (base == 16 && d >= 'A' && d <= 'F') digit = d - 'A' + 10;
        if (digit < 0) return std::nullopt;
        value = value * static_cast<char32_t>(base) + static_cast<char32_t>(digit);
        if (value > 0x10FFFF) return std::nullopt;
    }
    if (!IsXmlChar(value)) return std::nullopt;
    return value;
}

// One reference at raw[i] (an '&') appended to out; the index behind it, or the fault.
std::variant<size_t, TFault> ResolveReference(std::string_view raw, size_t i, qsizetype offset,
                                              std::string& out) {
    const size_t semicolon = raw.find(';', i);
    const qsizetype at = offset + qsizetype(i);
    if (semicolon == std::string_view::npos) return Fault(at, "Invalid entity reference.");
    const std::string_view name = raw.substr(i + 1, semicolon - i - 1);
    if (!name.empty() && name.front() == '#') {
        const std::optional<char32_t> c = CharacterReference(name.substr(1));
        if (!c) return Fault(at, "Invalid character reference.");
        AppendUtf8(out, *c);
        return semicolon + 1;
    }
    for (const TEntity& entity : kEntities) {
        if (entity.name == name) {
            out += entity.value;
            return semicolon + 1;
        }
    }
    const QString text = QString::fromUtf8(name.data(), qsizetype(name.size()));
    return TFault{at, QStringLiteral("Entity '%1' not declared.").arg(text)};
}

// Character data or an attribute value as it reads, appended to out: references resolved, each
// line end as one line feed, and in an attribute every blank character as a space. offset is
// where raw starts in the document, to place a bad reference.
TMaybeFault Resolve(std::string_view raw, qsizetype offset, bool attribute, std::string& out) {
    // Two scans for single bytes: a set of two characters would be looked up byte by byte.
    if (!attribute && raw.find('&') == std::string_view::npos &&
        raw.find('\r') == std::string_view::npos) {
        out += raw;
        return std::nullopt;
    }
    for (size_t i = 0; i < raw.size();) {
        const char c = raw[i];
        if (c == '&') {
            auto next = ResolveReference(raw, i, offset, out);
            if (auto* fault = std::get_if<TFault>(&next)) return *fault;
            i = std::get<size_t>(next);
        } else if (c == '\r') {
            out += attribute ? ' ' : '\n';
            i += i + 1 < raw.size() && raw[i + 1] == '\n' ? 2 : 1;
        } else {
            out += attribute && (c == '\n' || c == '\t') ? ' ' : c;
            ++i;
        }
    }
    return std::nullopt;
}

// Where a name part (no colon) read from i ends.
size_t NamePartEnd(std::string_view name, size_t i) {
    const size_t start = i;
    while (i < name.size()) {
        const auto [c, length] =
            DecodeUtf8(reinterpret_cast<const uchar*>(name.data() + i), qsizetype(name.size() - i));
        if (length == 0 || !IsNameChar(c, i == start)) break;
        i += size_t(length);
    }
    return i;
}

// A name is a part, and where a prefix is allowed, optionally a colon and a second part. A name
// that stops early is a fault at the first character that does not belong, worded as a reader
// that expects what follows a name there (trailing) would word it.
TMaybeFault CheckName(std::string_view name, qsizetype at, bool prefix, const char* trailing) {
    size_t end = NamePartEnd(name, 0);
    if (end == 0) return Fault(at, "Invalid XML name.");
    if (prefix && end < name.size() && name[end] == ':') {
        const size_t local = NamePartEnd(name, end + 1);
        if (local == end + 1) return Fault(at + qsizetype(local), "Invalid XML name.");
        end = local;
    }
    if (end < name.size()) return Fault(at + qsizetype(end), trailing);
    return std::nullopt;
}

bool IsXmlTarget(std::string_view name) {
    return name.size() == 3 &&
           QLatin1String(name.data(), 3).compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0;
}

// A letter, then letters, digits, '.', '_' and '-'.
bool IsEncodingName(std::string_view name) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const auto other = [&letter](char c) {
        return letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    };
    return !name.empty() && letter(name.front()) && std::all_of(name.begin(), name.end(), other);
}

// UTF-16 and UTF-32 of either byte order as one: a declaration need not name the order.
int Family(QStringConverter::Encoding encoding) {
    switch (encoding) {
        case QStringConverter::Utf16:
        case QStringConverter::Utf16LE:
        case QStringConverter::Utf16BE:
            return QStringConverter::Utf16;
        case QStringConverter::Utf32:
        case QStringConverter::Utf32LE:
        case QStringConverter::Utf32BE:
            return QStringConverter::Utf32;
        default:
            return encoding;
    }
}

// The whole document in UTF-8; a fault in it is told at its start.
QByteArray Transcode(const QByteArray& document, QStringConverter::Encoding encoding) {
    QStringDecoder decoder(encoding);
    const QString text = decoder.decode(document);
    if (decoder.hasError())
        throw EXmlError(QStringLiteral("Encountered incorrectly encoded content."), 1, 0);
    return text.toUtf8();
}

// A document type declaration is refused where it starts.
TFault DocumentTypeFault(std::string_view text, qsizetype inside) {
    const size_t start = text.rfind("<!DOCTYPE", size_t(inside));
    return Fault(start != std::string_view::npos ? qsizetype(start) : inside,
                 "a document type declaration is not allowed");
}

// What the checks below need of the parsed buffer.
class TChecker {
public:
    TChecker(std::string_view text, const char* base, qsizetype start, int maxDepth,
             const TSurvey& survey)
        : text_(text), base_(base), start_(start), maxDepth_(maxDepth), survey_(survey) {}

    // The first fault among the nodes pugixml made, in document order.
    TMaybeFault Walk(pugi::xml_node document) {
        pugi::xml_node node = document.first_child();
        int depth = 1;
        while (node) {
            if (TMaybeFault fault = Check(node, depth)) return fault;
            if (node.first_child()) {
                node = node.first_child();
                ++depth;
                continue;
            }
            while (node != document && !node.next_sibling()) {
                node = node.parent();
                --depth;
            }
            node = node == document ? pugi::xml_node() : node.next_sibling();
        }
        if (!rootSeen_) return Fault(qsizetype(text_.size()), "Premature end of document.");
        return std::nullopt;
    }

    bool RootSeen() const { return rootSeen_; }

private:
    qsizetype At(const char* p) const { return p - base_; }

    TMaybeFault Outside(qsizetype at) const {
        return Fault(at, rootSeen_ ? "Extra content at end of document." : "Start tag expected.");
    }

    TMaybeFault Check(pugi::xml_node node, int depth) {
        const bool top = node.parent().type() == pugi::node_document;
        switch (node.type()) {
            case pugi::node_element:
                return CheckElement(node, depth, top);
            case pugi::node_pcdata:
                return top ? CheckOutsideText(node.value()) : CheckCharData(node.value());
            case pugi::node_cdata:
                if (top) return Outside(At(node.value()) - qsizetype(std::strlen("<![CDATA[")));
                return std::nullopt;
            case pugi::node_comment:
                return CheckComment(node.value());
            case pugi::node_pi:
                return CheckInstruction(node.name());
            case pugi::node_declaration:
                // pugixml takes any case of "xml"; only the lower-case one at the very start
                // is a declaration (read before), the others are reserved names.
                if (At(node.name()) - 2 == start_ && std::strcmp(node.name(), "xml") == 0)
                    return std::nullopt;
                return Fault(At(node.name()) + 3, "XML declaration not at start of document.");
            case pugi::node_doctype:
                return DocumentTypeFault(text_, At(node.value()));
            default:
                return std::nullopt;
        }
    }

    TMaybeFault CheckElement(pugi::xml_node element, int depth, bool top) {
        const qsizetype at = At(element.name()) - 1;
        if (top) {
            if (rootSeen_) return Outside(at);
            rootSeen_ = true;
        }
        if (depth > maxDepth_) return Fault(at, "elements are nested too deeply");
        if (TMaybeFault fault = CheckName(element.name(), at + 1, true, "Expected '>' or '/>'."))
            return fault;
        return CheckAttributes(element);
    }

    TMaybeFault CheckAttributes(pugi::xml_node element) {
        if (!element.first_attribute()) return std::nullopt;
        names_.clear();
        many_.clear();
        for (pugi::xml_attribute attribute : element.attributes()) {
            const std::string_view name = attribute.name();
            const qsizetype at = At(attribute.name());
            if (TMaybeFault fault = CheckName(name, at, true, "Expected '='.")) return fault;
            const std::string_view value = attribute.value();
            if (value.find('<') != std::string_view::npos)
                return Fault(At(attribute.value()), "'<' is not allowed in attribute values.");
            if (survey_.ampersands) {
                std::string resolved;
                if (TMaybeFault fault = Resolve(value, At(attribute.value()), true, resolved))
                    return fault;
            }
            if (Repeated(name)) {
                return TFault{at, QStringLiteral("Attribute '%1' redefined.")
                                      .arg(QString::fromUtf8(name.data(), qsizetype(name.size())))};
            }
        }
        return std::nullopt;
    }

    // Whether the element's attribute name came before; a few names are compared in turn, many
    // through a set, so an element with a hundred thousand attributes costs no more than its
    // length.
    bool Repeated(std::string_view name) {
        constexpr size_t kFew = 16;
        if (names_.size() < kFew) {
            if (std::find(names_.begin(), names_.end(), name) != names_.end()) return true;
            names_.push_back(name);
            if (names_.size() == kFew) many_.insert(names_.begin(), names_.end());
            return false;
        }
        return !many_.insert(name).second;
    }

    TMaybeFault CheckOutsideText(const char* value) const {
        const std::string_view text(value);
        const auto blank = std::find_if_not(text.begin(), text.end(), IsBlank);
        if (blank == text.end()) return std::nullopt;
        return Outside(At(value) + (blank - text.begin()));
    }

    TMaybeFault CheckCharData(const char* value) const {
        if (!survey_.brackets && !survey_.ampersands) return std::nullopt;
        // Each search only when the survey saw its character somewhere: the texts include every
        // image, most of the file.
        const std::string_view text(value);
        TMaybeFault fault;
        if (const size_t end = survey_.brackets ? text.find("]]>") : std::string_view::npos;
            end != std::string_view::npos)
            fault = Fault(At(value) + qsizetype(end), "Sequence ']]>' not allowed in content.");
        if (survey_.ampersands && text.find('&') != std::string_view::npos) {
            std::string scratch;
            fault = First(fault, Resolve(text, At(value), false, scratch));
        }
        return fault;
    }

    // Two dashes end a comment and may appear nowhere else in it.
    TMaybeFault CheckComment(const char* value) const {
        const std::string_view text(value);
        if (const size_t dashes = text.find("--"); dashes != std::string_view::npos)
            return Fault(At(value) + qsizetype(dashes), "Invalid comment.");
        if (!text.empty() && text.back() == '-')
            return Fault(At(value) + qsizetype(text.size()) - 1, "Invalid comment.");
        return std::nullopt;
    }

    TMaybeFault CheckInstruction(const char* target) const {
        const qsizetype at = At(target);
        const std::string_view name(target);
        const size_t part = NamePartEnd(name, 0);
        if (part == 0) return Fault(at, "Invalid XML name.");
        if (IsXmlTarget(name.substr(0, part)))
            return Fault(at + 3, "XML declaration not at start of document.");
        if (part < name.size())
            return Fault(at + qsizetype(part), "Invalid processing instruction name.");
        return std::nullopt;
    }

    std::string_view text_;
    const char* base_;
    qsizetype start_;  // behind a byte order mark
    int maxDepth_;
    const TSurvey& survey_;
    bool rootSeen_ = false;
    std::vector<std::string_view> names_;  // of the element's attributes, while checked
    std::unordered_set<std::string_view> many_;
};

// A fault pugixml found, worded and placed as the checks above word and place theirs. pugixml
// stops at the byte it could not take: the name of an end tag that does not match, the value
// that has no quote, or the end of the document.
TFault ParseFault(const pugi::xml_parse_result& result, std::string_view text, qsizetype at,
                  bool rootSeen) {
    const auto size = qsizetype(text.size());
    const auto looking = [&](qsizetype from, std::string_view what) {
        return from >= 0 && text.substr(size_t(from), what.size()) == what;
    };
    if (at >= size) return Fault(size, "Premature end of document.");
    switch (result.status) {
        case pugi::status_end_element_mismatch: {
            if (!looking(at - 2, "</")) return Fault(size, "Premature end of document.");
            if (!rootSeen) return Fault(at - 2, "Start tag expected.");
            const size_t close = text.find('>', size_t(at));
            if (close == std::string_view::npos) return Fault(size, "Premature end of document.");
            return Fault(qsizetype(close) + 1, "Opening and ending tag mismatch.");
        }
        case pugi::status_bad_end_element:
            return Fault(at, "Expected '>'.");
        case pugi::status_bad_attribute: {
            qsizetype before = at - 1;
            while (before >= 0 && IsBlank(text[size_t(before)])) --before;
            if (before >= 0 && text[size_t(before)] == '=')
                return Fault(at, "Expected '\"' or '''.");
            if (before == at - 1) return Fault(at, "Expected '>' or '/>'.");
            return Fault(at, "Expected '='.");
        }
        case pugi::status_bad_start_element:
            return Fault(at, "Expected '>' or '/>'.");
        case pugi::status_unrecognized_tag:
            if (looking(at - 1, "<!") || looking(at, "<!"))
                return Fault(looking(at, "<!") ? at : at - 1, "Unexpected '<!'.");
            return Fault(at, "Invalid XML name.");
        case pugi::status_bad_comment:
            return Fault(at, "Invalid comment.");
        case pugi::status_bad_pi:
            return Fault(at, "Invalid processing instruction name.");
        case pugi::status_bad_doctype:
            return DocumentTypeFault(text, at);
        case pugi::status_out_of_memory:
            throw std::bad_alloc();
        default:
            return TFault{at, QString::fromLatin1(result.description())};
    }
}

}  // namespace

QString EXmlError::Where() const {
    return QStringLiteral(" (line %1, column %2)").arg(line_).arg(column_);
}

QString XmlText(std::string_view utf8) {
    if (!utf8.starts_with("\xEF\xBB\xBF"))
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

pugi::xml_node FirstChildElement(pugi::xml_node parent, std::string_view name) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && name == child.name()) return child;
    }
    return {};
}

TXmlDocument::TXmlDocument(const QByteArray& document, int maxDepth, qsizetype maxItems) {
    std::optional<QStringConverter::Encoding> told =
        QStringConverter::encodingForData(document, u'<');
    if (told && *told != QStringConverter::Utf8) {
        text_ = Transcode(document, *told);
    } else {
        told.reset();
        text_ = document;
    }
    if (text_.startsWith("\xEF\xBB\xBF")) {
        told = QStringConverter::Utf8;
        start_ = 3;
    }
    LimitItems(maxItems);
    ParseBuffer();
    if (const std::optional<QStringConverter::Encoding> declared = ReadDeclaration(told)) {
        text_ = Transcode(document, *declared);
        ParseBuffer();
    }
    Check(maxDepth);
}

void TXmlDocument::LimitItems(qsizetype maxItems) const {
    const char* const begin = text_.constData();
    const char* const end = begin + text_.size();
    const std::pair<char, const char*> counted[] = {{'<', "tags"}, {'=', "attributes"}};
    for (const auto& [byte, what] : counted) {
        qsizetype seen = 0;
        for (const char* p = begin;
             (p = static_cast<const char*>(std::memchr(p, byte, size_t(end - p)))) != nullptr;
             ++p) {
            if (++seen > maxItems) {
                Refuse(QStringLiteral("the document has more than %1 %2")
                           .arg(maxItems)
                           .arg(QLatin1String(what)),
                       p - begin);
            }
        }
    }
}

void TXmlDocument::ParseBuffer() {
    // pugixml keeps text at the very end only before a terminator.
    const size_t size = size_t(text_.size()) + 1;
    buffer_ = std::make_unique_for_overwrite<char[]>(size);
    std::memcpy(buffer_.get(), text_.constData(), size - 1);
    buffer_[size - 1] = '\0';
    result_ = document_.load_buffer_inplace(buffer_.get() + start_, size - size_t(start_),
                                            kParseOptions, pugi::encoding_utf8);
}

// <?xml version="1.0" encoding="..." standalone="..."?> at the very start: checked, and the
// encoding it names when the document has to be read again in that encoding.
std::optional<QStringConverter::Encoding> TXmlDocument::ReadDeclaration(
    std::optional<QStringConverter::Encoding> told) const {
    const pugi::xml_node declaration = document_.first_child();
    if (declaration.type() != pugi::node_declaration || At(declaration.name()) - 2 != start_ ||
        std::strcmp(declaration.name(), "xml") != 0)
        return std::nullopt;
    const auto fail = [this](const char* reason, qsizetype at) {
        Refuse(QString::fromLatin1(reason), at);
    };
    const auto behind = [this](pugi::xml_attribute a) {
        return At(a.value()) + qsizetype(std::strlen(a.value())) + 1;
    };
    pugi::xml_attribute attribute = declaration.first_attribute();
    if (!attribute || std::strcmp(attribute.name(), "version") != 0)
        fail("Invalid XML declaration.", attribute ? At(attribute.name()) : start_ + 5);
    if (std::strcmp(attribute.value(), "1.0") != 0)
        fail("Unsupported XML version.", behind(attribute));
    attribute = attribute.next_attribute();
    pugi::xml_attribute encoding;
    if (attribute && std::strcmp(attribute.name(), "encoding") == 0) {
        encoding = attribute;
        attribute = attribute.next_attribute();
    }
    if (attribute && std::strcmp(attribute.name(), "standalone") == 0) {
        const std::string_view value = attribute.value();
        if (value != "yes" && value != "no")
            fail("Standalone accepts only yes or no.", behind(attribute));
        attribute = attribute.next_attribute();
    }
    if (attribute) fail("Invalid XML declaration.", At(attribute.name()));
    if (!encoding) return std::nullopt;
    const std::string_view text(text_.constData(), size_t(text_.size()));
    return DeclaredEncoding(encoding.value(), told, qsizetype(text.find("?>", size_t(start_))) + 2);
}

std::optional<QStringConverter::Encoding> TXmlDocument::DeclaredEncoding(
    const char* name, std::optional<QStringConverter::Encoding> told, qsizetype end) const {
    // Qt finds an encoding by a name with any dashes, so the name's own form is checked first.
    const std::optional<QStringConverter::Encoding> encoding =
        IsEncodingName(name) ? QStringConverter::encodingForName(name) : std::nullopt;
    if (!encoding)
        Refuse(QStringLiteral("Encoding %1 is unsupported").arg(QLatin1String(name)), end);
    const QString wrong = QStringLiteral("Encountered incorrectly encoded content.");
    // A byte order mark told the encoding already; a declaration may only agree with it.
    if (told) {
        if (Family(*told) != Family(*encoding)) Refuse(wrong, end);
        return std::nullopt;
    }
    if (*encoding == QStringConverter::Utf8) return std::nullopt;
    // Only an encoding that keeps ASCII as single bytes can have declared itself in ASCII.
    if (*encoding != QStringConverter::Latin1 && *encoding != QStringConverter::System)
        Refuse(wrong, end);
    return encoding;
}

void TXmlDocument::Refuse(const QString& reason, qsizetype offset) const {
    const auto [line, column] = Position(offset);
    throw EXmlError(reason, line, column);
}

void TXmlDocument::Check(int maxDepth) {
    const std::string_view text(text_.constData(), size_t(text_.size()));
    const TSurvey survey = Survey(text, start_);
    ampersands_ = survey.ampersands;
    carriageReturns_ = survey.carriageReturns;
    TChecker checker(text, buffer_.get(), start_, maxDepth, survey);
    TMaybeFault fault = First(survey.badCharacter, checker.Walk(document_));
    if (!result_) {
        fault = First(fault, ParseFault(result_, text, start_ + qsizetype(result_.offset),
                                        checker.RootSeen()));
    } else if (text.size() > size_t(start_) && text.back() == '<') {
        // pugixml lets a '<' that ends the document behind text outside the root go unread.
        const auto end = qsizetype(text.size());
        fault =
            First(fault, checker.RootSeen() ? Fault(end - 1, "Extra content at end of document.")
                                            : Fault(end, "Premature end of document."));
    }
    if (fault) Refuse(fault->reason, fault->offset);
    for (pugi::xml_node node = document_.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element) root_ = node;
    }
}

qsizetype TXmlDocument::At(const char* p) const {
    return p - buffer_.get();
}

void TXmlDocument::AppendText(pugi::xml_node node, std::string& text) const {
    const char* value = node.value();
    if (node.type() == pugi::node_pcdata) {
        if (!ampersands_ && !carriageReturns_)
            text += value;
        else
            Resolve(value, At(value), false, text);  // sound: checked when parsed
    } else if (node.type() == pugi::node_cdata) {
        for (const char* c = value; *c != '\0'; ++c) {
            if (*c != '\r')
                text += *c;
            else if (c[1] != '\n')
                text += '\n';
        }
    }
}

std::string TXmlDocument::Text(pugi::xml_node node) const {
    std::string text;
    if (node.type() != pugi::node_element) {
        AppendText(node, text);
        return text;
    }
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        AppendText(child, text);
    return text;
}

std::string_view TXmlDocument::TextView(pugi::xml_node element) const {
    const pugi::xml_node only = element.first_child();
    if (!only) return {};
    if (!only.next_sibling() && only.type() == pugi::node_pcdata) {
        // One reference anywhere in a file (a line break in the comments) must not make every
        // image text a copy.
        const std::string_view value = only.value();
        if ((!ampersands_ || value.find('&') == std::string_view::npos) &&
            (!carriageReturns_ || value.find('\r') == std::string_view::npos))
            return value;
    }
    return resolved_.emplace_back(Text(element));
}

std::optional<QString> TXmlDocument::Attribute(pugi::xml_node element, const char* name) const {
    const pugi::xml_attribute attribute = element.attribute(name);
    if (!attribute) return std::nullopt;
    const std::string_view raw = attribute.value();
    if (raw.find_first_of("&\r\n\t") == std::string_view::npos) return XmlText(raw);  // short
    std::string value;
    Resolve(raw, At(attribute.value()), true, value);
    return XmlText(value);
}

qsizetype TXmlDocument::Offset(pugi::xml_node element) const {
    return At(element.name()) - 1;
}

std::pair<qint64, qint64> TXmlDocument::Position(qsizetype offset) const {
    const char* data = text_.constData();
    const qsizetype end = text_.size();
    offset = std::min(offset, end);
    qint64 line = 1;
    qsizetype lineStart = 0;
    if (!carriageReturns_) {
        // Line feeds only, as the program writes: from one to the next at memchr's pace.
        const char* p = data;
        const char* const stop = data + offset;
        while (const void* found = std::memchr(p, '\n', size_t(stop - p))) {
            p = static_cast<const char*>(found) + 1;
            ++line;
            lineStart = p - data;
        }
    } else {
        for (qsizetype i = 0; i < offset; ++i) {
            const char c = data[i];
            if (c == '\n' || (c == '\r' && (i + 1 >= end || data[i + 1] != '\n'))) {
                ++line;
                lineStart = i + 1;
            }
        }
    }
    qint64 column = 0;
    for (qsizetype i = lineStart; i < offset; ++i) column += (data[i] & 0xC0) != 0x80 ? 1 : 0;
    return {line, column};
}

}  // namespace kalmor
