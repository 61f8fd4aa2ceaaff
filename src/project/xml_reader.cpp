/*
 * Implements a strict XML 1.0 pull reader over one UTF-8 buffer, together with its helpers for
 * characters, names and references. The constructor only stores the bytes; the first Next runs
 * Start, which converts a document in another encoding to UTF-8 and reads the XML declaration,
 * which may convert it once more. Next then looks at the byte at pos_ and either skips blanks,
 * comments and processing instructions or returns a start, end or text token. The open_ stack of
 * names matches end tags, and pendingEnd_ turns "/>" into a start token followed by an end token.
 * name_, text_ and attributes_ are views into document_ or textBuffer_, and each fault is thrown
 * as EXmlError with a byte offset that Position turns into a line and a column.
 */
#include "project/xml_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include <QStringConverter>

namespace kalmor {
namespace {

using uchar = unsigned char;

// Bytes a run of character data may hold without a closer look; tab and line feed are plain.
constexpr std::array<bool, 256> MakePlainBytes() {
    // All bytes start as not plain. '&' and ']' need a look for references and "]]>"; '\r' needs
    // line-end resolving; control bytes and bytes from 0x80 up need checking.
    std::array<bool, 256> plain{};
    for (int b = 0x20; b < 0x80; ++b) plain[static_cast<size_t>(b)] = true;
    plain['\t'] = plain['\n'] = true;
    plain['&'] = plain['<'] = plain[']'] = false;
    return plain;
}
// Built at compile time; ReadCharData indexes it with every byte value from 0 to 255.
constexpr std::array<bool, 256> kPlainByte = MakePlainBytes();

// Whether eight bytes are printable ASCII without '&' and ']', eight at a time: most of a project
// file is the digits of its images.
bool AllPlain(const char* bytes) {
    // Word-at-a-time tests. memcpy avoids an unaligned read, and '<' needs no test because the
    // caller's run already stops before it.
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    std::uint64_t x;
    std::memcpy(&x, bytes, sizeof x);
    // Nonzero when some byte of v is zero. XOR with a repeated byte turns each byte equal to it
    // into zero.
    const auto hasZero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHigh) != 0; };
    // Nonzero when some byte is below 0x20, which also rejects tab and line feed. Example:
    // "12345678" has no high bit, nothing below 0x20, no '&' and no ']', so it returns true.
    const bool below20 = ((x - kOnes * 0x20) & ~x & kHigh) != 0;
    return (x & kHigh) == 0 && !below20 && !hasZero(x ^ (kOnes * '&')) &&
           !hasZero(x ^ (kOnes * ']'));
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The Char production of XML 1.0: surrogates and U+FFFE/U+FFFF are out, as are controls other than
// tab, line feed and carriage return.
bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// ':' is never a name character here, so ReadName can split a prefix off at it.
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
    // A narrower second-byte range refuses overlong forms and values above U+10FFFF.
    uchar low = 0x80, high = 0xBF;  // the range of the second byte
    // 0xC0 and 0xC1 could only encode ASCII overlong, so 2-byte sequences start at 0xC2.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3, c = b & 0x0F;
        // E0 followed by 80..9F would be an overlong 3-byte form.
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4, c = b & 0x07;
        // F0 needs 90 or more to avoid an overlong form; F4 may go only to 8F, which caps the
        // result at U+10FFFF.
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        // Continuation bytes as leads, and F5..FF, start no valid sequence.
        return {0, 0};
    }
    // The length is checked before p[1] is read, so the loop never reads past the end. Example: C3
    // A9 gives c = (0x03 << 6) | 0x29 = U+00E9 with length 2.
    if (available < length || p[1] < low || p[1] > high) return {0, 0};
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return {0, 0};
        c = (c << 6) | (p[i] & 0x3F);
    }
    return {c, length};
}

// Expects a scalar value no higher than U+10FFFF; CharacterReference ensures this through
// IsXmlChar. Example: U+00E9 becomes C3 A9.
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

// UTF-16 and UTF-32 of either byte order as one: a declaration need not name the order.
int Family(QStringConverter::Encoding encoding) {
    // Returns an int so that UTF-16 detected as little-endian compares equal to a declared
    // "UTF-16".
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

// The five predefined entities; each stands for one ASCII byte.
struct TEntity {
    std::string_view name;
    char value;
};
constexpr TEntity kEntities[] = {
    {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};

// The character a character reference ("#65", "#x41") names, or nullopt.
std::optional<char32_t> CharacterReference(std::string_view digits) {
    int base = 10;
    // Only a lowercase 'x' marks hex, so "#X41" fails because 'X' is not a decimal digit.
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
        // Checked after each digit, so the value stays far below the char32_t limit and a long run
        // of digits cannot wrap.
        if (value > 0x10FFFF) return std::nullopt;
    }
    // A reference may not name a character the document could not hold directly, such as "#0" or
    // "#xFFFE". Example: "#x41" gives 'A'.
    if (!IsXmlChar(value)) return std::nullopt;
    return value;
}

}  // namespace

QString XmlText(std::string_view utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

// Nothing is decoded here, so an encoding or declaration fault surfaces from the first Next.
TXmlReader::TXmlReader(const QByteArray& document, int maxDepth) : maxDepth_(maxDepth) {
    Use(document);
}

// Text tokens are passed over. false means the current element's end token, or the end of the
// document, has been consumed.
bool TXmlReader::NextChild() {
    for (;;) {
        const TXmlToken token = Next();
        if (token == TXmlToken::xtStartElement) return true;
        if (token == TXmlToken::xtEndElement || token == TXmlToken::xtEndDocument) return false;
    }
}

// Each nested call consumes one child's end token. The recursion is as deep as the nesting, which
// maxDepth_ bounds.
void TXmlReader::SkipElement() {
    while (NextChild()) SkipElement();
}

QByteArray TXmlReader::ElementText() {
    QByteArray text;
    for (;;) {
        const TXmlToken token = Next();
        // text_ is copied at once because it is valid only until the next token. CDATA sections
        // arrive as text too.
        if (token == TXmlToken::xtText) text.append(text_.data(), qsizetype(text_.size()));
        if (token == TXmlToken::xtStartElement) SkipElement();
        if (token == TXmlToken::xtEndElement || token == TXmlToken::xtEndDocument) return text;
    }
}

void TXmlReader::Finish() {
    // Pulling every token makes Next check what follows the root and that the root was closed.
    while (Next() != TXmlToken::xtEndDocument) {
    }
}

void TXmlReader::Start() {
    started_ = true;
    Decode(QByteArray(document_));
    // The declaration must follow "<?xml" with a blank or '?', so "<?xml-stylesheet" stays a
    // processing instruction. pos_ is already past a UTF-8 byte order mark here.
    if (LookingAt("<?xml") && (IsBlank(Peek(5)) || Peek(5) == '?')) ReadDeclaration();
}

void TXmlReader::Fail(const char* reason) const {
    // The fault is placed at pos_, where reading stopped.
    throw EXmlError(QString::fromLatin1(reason), pos_);
}

void TXmlReader::FailAt(qsizetype at, const QString& reason) const {
    throw EXmlError(reason, at);
}

// data_ and end_ cache the buffer's pointer and size. Views taken before a later Use point into
// the old buffer.
void TXmlReader::Use(const QByteArray& utf8) {
    document_ = utf8;
    data_ = document_.constData();
    end_ = document_.size();
}

void TXmlReader::Decode(const QByteArray& document) {
    // Qt tells the encoding from a byte order mark, or from how a leading '<' is laid out in
    // UTF-16 or UTF-32.
    const std::optional<QStringConverter::Encoding> encoding =
        QStringConverter::encodingForData(document, u'<');
    if (encoding && *encoding != QStringConverter::Utf8) {
        Transcode(document, *encoding);
        foundEncoding_ = encoding;
    } else {
        Use(document);
    }
    // Only a UTF-8 byte order mark is still present at this point; it is skipped, but offsets keep
    // counting from the document's first byte.
    if (LookingAt("\xEF\xBB\xBF")) {
        pos_ = 3;
        foundEncoding_ = QStringConverter::Utf8;
    }
}

void TXmlReader::Transcode(const QByteArray& document, QStringConverter::Encoding encoding) {
    QStringDecoder decoder(encoding);
    // Qt's decoder drops a byte order mark by default. The converted text becomes the buffer that
    // all later offsets refer to.
    const QString text = decoder.decode(document);
    if (decoder.hasError()) Fail("Encountered incorrectly encoded content.");
    Use(text.toUtf8());
    pos_ = 0;
}

// <?xml version="1.0" encoding="..." standalone="..."?> at the very start.
void TXmlReader::ReadDeclaration() {
    // Pseudo-attributes are tried in order version, encoding, standalone. One out of order is left
    // unread and fails at the "?>" check.
    pos_ += 5;
    const std::optional<std::string_view> version = ReadPseudoAttribute("version");
    if (!version) Fail("Invalid XML declaration.");
    if (*version != "1.0") Fail("Unsupported XML version.");
    const std::optional<std::string_view> encoding = ReadPseudoAttribute("encoding");
    const std::optional<std::string_view> standalone = ReadPseudoAttribute("standalone");
    if (standalone && *standalone != "yes" && *standalone != "no")
        Fail("Standalone accepts only yes or no.");
    SkipBlanks();
    Expect("?>", "Invalid XML declaration.");
    // Applied only once the whole declaration is read, because switching the encoding replaces the
    // buffer.
    if (encoding) UseDeclaredEncoding(*encoding);
}

void TXmlReader::UseDeclaredEncoding(std::string_view name) {
    // The name is copied before Transcode replaces the buffer it points into; encodingForName also
    // needs a NUL-terminated string.
    const QByteArray text(name.data(), qsizetype(name.size()));
    const std::optional<QStringConverter::Encoding> encoding =
        QStringConverter::encodingForName(text.constData());
    if (!encoding) Fail(QStringLiteral("Encoding %1 is unsupported").arg(QLatin1String(text)));
    // A byte order mark told the encoding already; a declaration may only agree with it.
    if (foundEncoding_) {
        // Example: a UTF-16LE byte order mark with "UTF-16" declared is accepted; with
        // "ISO-8859-1" declared it is refused.
        if (Family(*foundEncoding_) != Family(*encoding))
            Fail("Encountered incorrectly encoded content.");
        return;
    }
    // The buffer is already read as UTF-8.
    if (*encoding == QStringConverter::Utf8) return;
    // Only an encoding that keeps ASCII as single bytes can have declared itself in ASCII.
    if (*encoding != QStringConverter::Latin1 && *encoding != QStringConverter::System)
        Fail("Encountered incorrectly encoded content.");
    // The declaration is ASCII, which Latin-1 converts byte for byte, so this offset still lies
    // just past "?>" after conversion.
    const qsizetype declarationEnd = pos_;
    Transcode(QByteArray(document_), *encoding);
    pos_ = declarationEnd;
}

std::optional<std::string_view> TXmlReader::ReadPseudoAttribute(std::string_view name) {
    const qsizetype start = pos_;
    // Each pseudo-attribute needs a blank before it. On a mismatch pos_ goes back so that the next
    // name, or "?>", is tried from the same place.
    if (!SkipBlanks() || !LookingAt(name)) {
        pos_ = start;
        return std::nullopt;
    }
    pos_ += qsizetype(name.size());
    SkipBlanks();
    Expect("=", "Invalid XML declaration.");
    SkipBlanks();
    const auto [from, to] = ReadQuoted();
    return std::string_view(data_ + from, size_t(to - from));
}

bool TXmlReader::LookingAt(std::string_view text) const {
    // The length is compared first so memcmp never reads past end_.
    return end_ - pos_ >= qsizetype(text.size()) &&
           std::memcmp(data_ + pos_, text.data(), text.size()) == 0;
}

void TXmlReader::Expect(std::string_view text, const char* reason) {
    if (AtEnd()) Fail("Premature end of document.");
    if (!LookingAt(text)) Fail(reason);
    pos_ += qsizetype(text.size());
}

// Returns whether anything was skipped; ReadAttributes uses that to demand a blank between
// attributes.
bool TXmlReader::SkipBlanks() {
    const qsizetype start = pos_;
    while (!AtEnd() && IsBlank(data_[pos_])) ++pos_;
    return pos_ > start;
}

qsizetype TXmlReader::Find(std::string_view text) const {
    const auto* begin = data_ + pos_;
    const auto* found = std::search(begin, data_ + end_, text.begin(), text.end());
    // Searches from pos_ and returns an absolute offset, or -1.
    return found == data_ + end_ ? -1 : qsizetype(found - data_);
}

qsizetype TXmlReader::CheckUtf8(qsizetype at) const {
    const auto [c, length] = DecodeUtf8(reinterpret_cast<const uchar*>(data_ + at), end_ - at);
    if (length == 0 || !IsXmlChar(c)) FailAt(at, QStringLiteral("Invalid XML character."));
    return at + length;
}

// Looks only at characters; '&' and '<' are left to the callers, which are the comment, processing
// instruction, CDATA and attribute-value readers.
void TXmlReader::CheckChars(qsizetype from, qsizetype to) const {
    for (qsizetype i = from; i < to;) {
        const uchar b = static_cast<uchar>(data_[i]);
        if (b >= 0x80) {
            i = CheckUtf8(i);
        } else if (b < 0x20 && !IsBlank(char(b))) {
            FailAt(i, QStringLiteral("Invalid XML character."));
        } else {
            ++i;
        }
    }
}

// A name, with at most one colon between a prefix and the local name, as namespaces want it.
std::string_view TXmlReader::ReadName() {
    // "a:b:c" stops after "a:b", and the caller then fails at the second ':'. An empty part fails
    // in ReadNamePart, so ":a" and "a:" are refused.
    const qsizetype start = pos_;
    ReadNamePart();
    if (Peek() == ':') {
        ++pos_;
        ReadNamePart();
    }
    return std::string_view(data_ + start, size_t(pos_ - start));
}

void TXmlReader::ReadNamePart() {
    const qsizetype start = pos_;
    while (!AtEnd()) {
        const auto [c, length] =
            DecodeUtf8(reinterpret_cast<const uchar*>(data_ + pos_), end_ - pos_);
        // Invalid UTF-8 ends the name instead of failing here; the caller then meets that byte.
        if (length == 0 || !IsNameChar(c, pos_ == start)) break;
        pos_ += length;
    }
    if (pos_ == start) Fail(AtEnd() ? "Premature end of document." : "Invalid XML name.");
}

// The text between two quotes at the current position; pos_ ends behind the closing one.
std::pair<qsizetype, qsizetype> TXmlReader::ReadQuoted() {
    // Peek gives 0 at the end, so the AtEnd check below still reports a missing quote as a
    // premature end.
    const char quote = Peek();
    if (AtEnd()) Fail("Premature end of document.");
    if (quote != '"' && quote != '\'') Fail("Expected '\"' or '''.");
    const qsizetype from = pos_ + 1;
    // Only the opening quote's kind closes the value, so "a'b" may sit inside double quotes.
    const void* close = std::memchr(data_ + from, quote, size_t(end_ - from));
    if (close == nullptr) {
        // The fault is placed at the end of the document.
        pos_ = end_;
        Fail("Premature end of document.");
    }
    const qsizetype to = static_cast<const char*>(close) - data_;
    CheckChars(from, to);
    pos_ = to + 1;
    return {from, to};
}

TXmlToken TXmlReader::Next() {
    if (!started_) Start();
    // Set by "/>"; gives the end token for the element still on top of open_.
    if (pendingEnd_) {
        pendingEnd_ = false;
        name_ = open_.back();
        open_.pop_back();
        return TXmlToken::xtEndElement;
    }
    for (;;) {
        // Recorded on every pass, so Offset points at the returned token and not at a comment
        // skipped before it.
        tokenStart_ = pos_;
        if (AtEnd()) {
            // The end of input is a fault inside an element or before any root.
            if (!open_.empty() || !rootSeen_) Fail("Premature end of document.");
            return TXmlToken::xtEndDocument;
        }
        if (Peek() != '<') {
            // Outside the root only blanks may stand between markup.
            if (!open_.empty()) return ReadCharData();
            SkipOutside();
        } else if (LookingAt("<!--")) {
            SkipComment();
        } else if (LookingAt("<?")) {
            SkipProcessingInstruction();
        } else if (LookingAt("<!")) {
            return ReadBang();
        } else if (LookingAt("</")) {
            return ReadEndTag();
        } else {
            return ReadStartTag();
        }
    }
}

void TXmlReader::SkipOutside() {
    SkipBlanks();
    if (!AtEnd() && Peek() != '<')
        Fail(rootSeen_ ? "Extra content at end of document." : "Start tag expected.");
}

void TXmlReader::CheckInsideRoot() const {
    if (open_.empty())
        Fail(rootSeen_ ? "Extra content at end of document." : "Start tag expected.");
}

TXmlToken TXmlReader::ReadBang() {
    if (LookingAt("<!DOCTYPE")) Fail("a document type declaration is not allowed");
    if (!LookingAt("<![CDATA["))
        Fail(end_ - pos_ < 9 ? "Premature end of document." : "Unexpected '<!'.");
    CheckInsideRoot();
    pos_ += 9;
    const qsizetype close = Find("]]>");
    if (close < 0) {
        pos_ = end_;
        Fail("Premature end of document.");
    }
    CheckChars(pos_, close);
    textBuffer_.clear();
    // References are not resolved inside CDATA; only line ends are. Example: "a\r\nb\rc" gives
    // "a\nb\nc".
    for (qsizetype i = pos_; i < close; ++i) {
        if (data_[i] != '\r') {
            textBuffer_ += data_[i];
        } else if (i + 1 >= close || data_[i + 1] != '\n') {
            textBuffer_ += '\n';
        }
    }
    // The view into textBuffer_ lasts until the next token refills it.
    text_ = textBuffer_;
    pos_ = close + 3;
    return TXmlToken::xtText;
}

void TXmlReader::SkipComment() {
    pos_ += 4;
    const qsizetype dashes = Find("--");
    if (dashes < 0) {
        pos_ = end_;
        Fail("Premature end of document.");
    }
    // Two dashes end a comment and may appear nowhere else in it.
    if (dashes + 2 >= end_ || data_[dashes + 2] != '>') {
        pos_ = dashes;
        Fail("Invalid comment.");
    }
    CheckChars(pos_, dashes);
    pos_ = dashes + 3;
}

void TXmlReader::SkipProcessingInstruction() {
    pos_ += 2;
    const qsizetype start = pos_;
    ReadNamePart();  // a target has no prefix
    const std::string_view target(data_ + start, size_t(pos_ - start));
    // "xml" in any letter case is reserved, and only Start accepts it, at the very start.
    if (target.size() == 3 &&
        QLatin1String(target.data(), 3).compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0)
        Fail("XML declaration not at start of document.");
    const qsizetype close = Find("?>");
    if (close < 0) {
        pos_ = end_;
        Fail("Premature end of document.");
    }
    // After the target there must be "?>" or a blank.
    if (close > pos_ && !IsBlank(Peek())) Fail("Invalid processing instruction name.");
    CheckChars(pos_, close);
    pos_ = close + 2;
}

TXmlToken TXmlReader::ReadStartTag() {
    CheckOutsideRootEnded();
    // Checked before pushing: with maxDepth 256, 256 elements may be open and the 257th is
    // refused.
    if (qsizetype(open_.size()) >= maxDepth_) Fail("elements are nested too deeply");
    ++pos_;
    name_ = ReadName();
    ReadAttributes();
    // Pushed after the attributes. With "/>" the next call pops it again.
    open_.push_back(name_);
    rootSeen_ = true;
    return TXmlToken::xtStartElement;
}

void TXmlReader::CheckOutsideRootEnded() const {
    if (open_.empty() && rootSeen_) Fail("Extra content at end of document.");
}

void TXmlReader::ReadAttributes() {
    attributes_.clear();
    for (;;) {
        // A blank is required before each attribute, so <a x="1"y="2"> fails at 'y'.
        const bool blank = SkipBlanks();
        if (AtEnd()) Fail("Premature end of document.");
        if (Peek() == '>') {
            ++pos_;
            return;
        }
        if (LookingAt("/>")) {
            pos_ += 2;
            pendingEnd_ = true;
            return;
        }
        if (!blank) Fail("Expected '>' or '/>'.");
        const qsizetype at = pos_;
        const std::string_view name = ReadName();
        SkipBlanks();
        Expect("=", "Expected '='.");
        SkipBlanks();
        const auto [from, to] = ReadQuoted();
        if (std::memchr(data_ + from, '<', size_t(to - from)) != nullptr)
            FailAt(from, QStringLiteral("'<' is not allowed in attribute values."));
        std::string resolved;
        // Resolved into a throwaway string only so that a bad reference fails now with its offset.
        // Attribute resolves the value again when asked.
        Resolve(from, to, true, resolved);  // only to find a bad reference now
        // Names are compared as written, so "a:x" and "b:x" are different attributes.
        for (const TAttribute& attribute : attributes_) {
            if (attribute.name == name) {
                FailAt(at, QStringLiteral("Attribute '%1' redefined.")
                               .arg(QString::fromUtf8(name.data(), qsizetype(name.size()))));
            }
        }
        attributes_.push_back({name, from, to});
    }
}

TXmlToken TXmlReader::ReadEndTag() {
    if (open_.empty())
        Fail(rootSeen_ ? "Extra content at end of document." : "Start tag expected.");
    pos_ += 2;
    name_ = ReadName();
    // Blanks may follow the name but not precede it.
    SkipBlanks();
    Expect(">", "Expected '>'.");
    // Compared after the whole tag is read, so the fault is placed behind its '>'.
    if (name_ != open_.back()) Fail("Opening and ending tag mismatch.");
    open_.pop_back();
    return TXmlToken::xtEndElement;
}

TXmlToken TXmlReader::ReadCharData() {
    // The run ends at the next '<', or at the end, where Next then reports a premature end.
    const void* less = std::memchr(data_ + pos_, '<', size_t(end_ - pos_));
    const qsizetype to = less != nullptr ? static_cast<const char*>(less) - data_ : end_;
    bool resolve = false;
    for (qsizetype i = pos_; i < to;) {
        if (to - i >= 8 && AllPlain(data_ + i)) {
            i += 8;
            continue;
        }
        const uchar b = static_cast<uchar>(data_[i]);
        if (kPlainByte[b]) {
            ++i;
        } else if (b >= 0x80) {
            i = CheckUtf8(i);
        } else if (b == '&' || b == '\r') {
            resolve = true;
            ++i;
        } else if (b == ']') {
            // A lone ']' or "]]" is fine; only "]]>" is refused.
            if (to - i >= 3 && data_[i + 1] == ']' && data_[i + 2] == '>')
                FailAt(i, QStringLiteral("Sequence ']]>' not allowed in content."));
            ++i;
        } else {
            FailAt(i, QStringLiteral("Invalid XML character."));
        }
    }
    if (resolve) {
        textBuffer_.clear();
        Resolve(pos_, to, false, textBuffer_);
        text_ = textBuffer_;
    } else {
        // Nothing to resolve, so the token is a view into the document with no copy.
        text_ = std::string_view(data_ + pos_, size_t(to - pos_));
    }
    pos_ = to;
    return TXmlToken::xtText;
}

// Character data or an attribute value as it reads: references resolved, each line end as one
// line feed, and in an attribute every blank character as a space.
void TXmlReader::Resolve(qsizetype from, qsizetype to, bool attribute, std::string& out) const {
    for (qsizetype i = from; i < to;) {
        const char c = data_[i];
        if (c == '&') {
            i = ResolveReference(i, to, out);
        } else if (c == '\r') {
            out += attribute ? ' ' : '\n';
            // CR LF counts as one line end.
            i += i + 1 < to && data_[i + 1] == '\n' ? 2 : 1;
        } else {
            // Only characters written literally are normalised; "&#10;" in an attribute stays a
            // line feed, because ResolveReference appends it directly. Example: "a\r\n\tb" gives
            // "a  b".
            out += attribute && (c == '\n' || c == '\t') ? ' ' : c;
            ++i;
        }
    }
}

qsizetype TXmlReader::ResolveReference(qsizetype at, qsizetype to, std::string& out) const {
    // The ';' is searched only within the run, so a reference cannot reach past the value or text.
    // "&;" gives an empty name and fails as an undeclared entity.
    const void* semicolon = std::memchr(data_ + at, ';', size_t(to - at));
    if (semicolon == nullptr) FailAt(at, QStringLiteral("Invalid entity reference."));
    const qsizetype close = static_cast<const char*>(semicolon) - data_;
    const std::string_view name(data_ + at + 1, size_t(close - at - 1));
    if (!name.empty() && name.front() == '#') {
        const std::optional<char32_t> c = CharacterReference(name.substr(1));
        if (!c) FailAt(at, QStringLiteral("Invalid character reference."));
        AppendUtf8(out, *c);
        return close + 1;
    }
    for (const TEntity& entity : kEntities) {
        if (entity.name == name) {
            out += entity.value;
            return close + 1;
        }
    }
    const QString text = QString::fromUtf8(name.data(), qsizetype(name.size()));
    // FailAt never returns, so no value is needed after it.
    FailAt(at, QStringLiteral("Entity '%1' not declared.").arg(text));
}

std::optional<QString> TXmlReader::Attribute(std::string_view name) const {
    for (const TAttribute& attribute : attributes_) {
        if (attribute.name != name) continue;
        std::string value;
        // Resolved from the stored offsets on every call; the first match is the only one, since
        // duplicates were refused.
        Resolve(attribute.from, attribute.to, true, value);
        return XmlText(value);
    }
    return std::nullopt;
}

std::vector<std::string_view> TXmlReader::AttributeNames() const {
    std::vector<std::string_view> names;
    for (const TAttribute& attribute : attributes_) names.push_back(attribute.name);
    return names;
}

std::pair<qint64, qint64> TXmlReader::Position(qsizetype offset) const {
    // An offset beyond the end is placed at the end.
    offset = std::min(offset, end_);
    qint64 line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < offset; ++i) {
        const char c = data_[i];
        // CR LF advances one line and a lone CR advances one line. Offsets are in the UTF-8
        // buffer, so for a converted document they are in the converted text.
        if (c == '\n' || (c == '\r' && (i + 1 >= end_ || data_[i + 1] != '\n'))) {
            ++line;
            lineStart = i + 1;
        }
    }
    qint64 column = 0;
    // Continuation bytes are not counted, so the column counts characters: C3 A9 counts as 1.
    for (qsizetype i = lineStart; i < offset; ++i) column += (data_[i] & 0xC0) != 0x80 ? 1 : 0;
    return {line, column};
}

}  // namespace kalmor
