#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringConverter>

namespace kalmor {

// A document that is not well-formed XML, or one this reader refuses. offset is where in the
// document (as UTF-8) the fault was found; TXmlReader::Position turns it into line and column.
class EXmlError : public std::runtime_error {
public:
    EXmlError(const QString& reason, qsizetype offset)
        : std::runtime_error(reason.toStdString()), reason_(reason), offset_(offset) {}
    QString Reason() const { return reason_; }
    qsizetype Offset() const { return offset_; }

private:
    QString reason_;
    qsizetype offset_;
};

// Text the reader gives (UTF-8) as a QString. Unlike QString::fromUtf8 it keeps a leading U+FEFF:
// inside a document that is a character of the text, not a byte order mark.
QString XmlText(std::string_view utf8);

enum class TXmlToken { xtStartElement, xtEndElement, xtText, xtEndDocument };

// A strict XML 1.0 pull reader, small and fast enough that loading a large project costs little
// more than a general parser's pass over the file: elements, attributes, character data with the
// predefined entities and character references, CDATA sections, comments and processing
// instructions. A document type declaration is refused: the format never has one, and its
// entities are a way to blow up memory. The document is read as UTF-8; one in another encoding
// that Qt knows, told by a byte order mark or by the XML declaration, is converted first.
class TXmlReader {
public:
    // maxDepth bounds the nesting of elements: a deeper one is refused ("elements are nested too
    // deeply"), so a hostile document costs no memory beyond its own.
    explicit TXmlReader(const QByteArray& document, int maxDepth = 256);
    // Tokens point into the reader's own buffers.
    TXmlReader(const TXmlReader&) = delete;
    TXmlReader& operator=(const TXmlReader&) = delete;

    // The next token; throws EXmlError at the first fault (the first call also for an encoding
    // it cannot read or a broken XML declaration). An empty-element tag gives a start and an
    // end token; text between markup may come as several text tokens.
    TXmlToken Next();

    // Walking the tree, the tokens above taken care of. Inside an element (or before the root):
    // moves to the next child's start (true) or to the element's end (false).
    bool NextChild();
    // Inside an element: moves to its end.
    void SkipElement();
    // Inside an element: its own character data as UTF-8 up to its end; children are skipped.
    QByteArray ElementText();
    // Reads on to the end of the document, so what follows the root is checked too.
    void Finish();

    // The name of the current start or end element.
    std::string_view Name() const { return name_; }
    // A value of the current start element's attributes, references resolved and blanks
    // normalised; nullopt when the element has no attribute of that name.
    std::optional<QString> Attribute(std::string_view name) const;
    // The current start element's attribute names in document order.
    std::vector<std::string_view> AttributeNames() const;
    // The character data of the current text token as UTF-8, references resolved and line ends
    // as "\n"; valid until the next token.
    std::string_view Text() const { return text_; }

    // Where the current token starts, as an offset for Position.
    qsizetype Offset() const { return tokenStart_; }
    // Line (1-based) and column (characters before it on its line) of an offset.
    std::pair<qint64, qint64> Position(qsizetype offset) const;

private:
    struct TAttribute {
        std::string_view name;
        qsizetype from;  // the value as written, between the quotes
        qsizetype to;
    };

    [[noreturn]] void Fail(const QString& reason) const { throw EXmlError(reason, pos_); }
    [[noreturn]] void Fail(const char* reason) const;
    [[noreturn]] void FailAt(qsizetype at, const QString& reason) const;

    void Start();
    void Use(const QByteArray& utf8);
    void Decode(const QByteArray& document);
    void Transcode(const QByteArray& document, QStringConverter::Encoding encoding);
    void ReadDeclaration();
    void UseDeclaredEncoding(std::string_view name);
    std::optional<std::string_view> ReadPseudoAttribute(std::string_view name);

    bool AtEnd() const { return pos_ >= end_; }
    char Peek(qsizetype ahead = 0) const { return pos_ + ahead < end_ ? data_[pos_ + ahead] : 0; }
    bool LookingAt(std::string_view text) const;
    void Expect(std::string_view text, const char* reason);
    bool SkipBlanks();
    qsizetype Find(std::string_view text) const;
    std::string_view ReadName();
    void ReadNamePart();
    std::pair<qsizetype, qsizetype> ReadQuoted();
    qsizetype CheckUtf8(qsizetype at) const;
    void CheckChars(qsizetype from, qsizetype to) const;

    void SkipOutside();
    void CheckInsideRoot() const;
    void CheckOutsideRootEnded() const;
    void SkipComment();
    void SkipProcessingInstruction();
    TXmlToken ReadBang();
    TXmlToken ReadStartTag();
    void ReadAttributes();
    TXmlToken ReadEndTag();
    TXmlToken ReadCharData();
    void Resolve(qsizetype from, qsizetype to, bool attribute, std::string& out) const;
    qsizetype ResolveReference(qsizetype at, qsizetype to, std::string& out) const;

    int maxDepth_;
    QByteArray document_;  // UTF-8
    const char* data_ = nullptr;
    qsizetype pos_ = 0;
    qsizetype end_ = 0;
    qsizetype tokenStart_ = 0;
    std::vector<std::string_view> open_;
    bool started_ = false;
    std::optional<QStringConverter::Encoding> foundEncoding_;  // told by a byte order mark
    bool rootSeen_ = false;
    bool pendingEnd_ = false;
    std::string_view name_;
    std::vector<TAttribute> attributes_;
    std::string_view text_;
    std::string textBuffer_;
};

}  // namespace kalmor
