#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <QByteArray>
#include <QString>
#include <QStringConverter>

#include <pugixml.hpp>

namespace kalmor {

// A document that is not well-formed XML, or one the reader refuses, and where the fault was
// found: line (1-based) and column (characters before it on its line).
class EXmlError : public std::runtime_error {
public:
    EXmlError(const QString& reason, qint64 line, qint64 column)
        : std::runtime_error(reason.toStdString()), reason_(reason), line_(line), column_(column) {}
    QString Reason() const { return reason_; }
    qint64 Line() const { return line_; }
    qint64 Column() const { return column_; }
    // " (line L, column C)", as messages place a fault.
    QString Where() const;

private:
    QString reason_;
    qint64 line_;
    qint64 column_;
};

// Text the document gives (UTF-8) as a QString. Unlike QString::fromUtf8 it keeps a leading
// U+FEFF: inside a document that is a character of the text, not a byte order mark.
QString XmlText(std::string_view utf8);

// A whole XML document, parsed by pugixml and held to XML 1.0 where pugixml is lenient: every
// character must be one XML allows, names must be names, references must be the predefined
// entities or characters, attributes appear once, one root element. A document type declaration
// is refused (the format never has one, and its entities are a way to blow up memory), and so is
// nesting deeper than maxDepth. The document is read as UTF-8; one in another encoding that Qt
// knows, told by a byte order mark or by the XML declaration, is converted first. Each refusal
// names the first fault in the document and where it is.
//
// A parsed node costs several times the bytes of its markup, so a document with more than
// maxItems tags ('<') or attributes ('=', counted wherever it stands) is refused before it is
// parsed: a hostile file of empty elements cannot make the program take gigabytes.
class TXmlDocument {
public:
    static constexpr qsizetype kMaxItems = 1'000'000;

    // Throws EXmlError.
    explicit TXmlDocument(const QByteArray& document, int maxDepth = 256,
                          qsizetype maxItems = kMaxItems);
    TXmlDocument(const TXmlDocument&) = delete;
    TXmlDocument& operator=(const TXmlDocument&) = delete;

    pugi::xml_node Root() const { return root_; }

    // An element's own character data (its text and CDATA children in order), or the text of
    // one text or CDATA node, as UTF-8: references resolved, each line end as "\n".
    std::string Text(pugi::xml_node node) const;
    // An element's own character data as Text gives it, without a copy where the document holds
    // it as it reads (one text child, no references, no carriage returns); valid as long as the
    // document.
    std::string_view TextView(pugi::xml_node element) const;
    // The element's attribute of that name with references resolved and blanks as spaces;
    // nullopt when it has none.
    std::optional<QString> Attribute(pugi::xml_node element, const char* name) const;

    // Where a node starts in the document (its '<' for an element), for Position.
    qsizetype Offset(pugi::xml_node node) const;
    // Line (1-based) and column (characters before it on its line) of an offset.
    std::pair<qint64, qint64> Position(qsizetype offset) const;

private:
    void LimitItems(qsizetype maxItems) const;
    void ParseBuffer();
    std::optional<QStringConverter::Encoding> ReadDeclaration(
        std::optional<QStringConverter::Encoding> told) const;
    std::optional<QStringConverter::Encoding> DeclaredEncoding(
        const char* name, std::optional<QStringConverter::Encoding> told, qsizetype end) const;
    [[noreturn]] void Refuse(const QString& reason, qsizetype offset) const;
    void Check(int maxDepth);
    void AppendText(pugi::xml_node node, std::string& text) const;
    qsizetype At(const char* p) const;

    QByteArray text_;      // the document as UTF-8, as written: faults are placed in it
    qsizetype start_ = 0;  // behind a byte order mark
    // A copy pugixml parses in place; names and values point into it.
    std::unique_ptr<char[]> buffer_;
    pugi::xml_document document_;
    pugi::xml_parse_result result_;
    pugi::xml_node root_;
    // Whether the text has references or carriage returns anywhere; until it is known, as if it
    // had.
    bool ampersands_ = true;
    bool carriageReturns_ = true;
    mutable std::deque<std::string> resolved_;  // texts of TextView that needed resolving
};

// The first child element of that name, or an empty node: the format's reader lets the first
// element of a name count and skips the others.
pugi::xml_node FirstChildElement(pugi::xml_node parent, std::string_view name);

}  // namespace kalmor
