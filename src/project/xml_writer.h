#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QStringView>

namespace kalmor {

// Indented XML as the project file has it: UTF-8 without a declaration, every element on a line
// of its own, two blanks per level of nesting, text only in elements without children. Written
// by hand because a general writer spends most of a large project's save on its escaping.
class TXmlWriter {
public:
    void StartElement(std::string_view name);
    // An attribute of the element just started, before anything goes into it. False when the
    // value holds a character XML cannot store (it is left out of the document).
    bool Attribute(std::string_view name, QStringView value);
    // An element holding only text; empty text gives an empty-element tag. A carriage return is
    // kept as a character reference, which a reader does not turn into a line feed. False as
    // for Attribute.
    bool TextElement(std::string_view name, QStringView text);
    // An element holding the bytes as hex digits, as TextElement would hold their Hex text, but
    // written straight from the bytes: the images are most of a project file.
    void HexElement(std::string_view name, std::span<const std::uint8_t> bytes);
    void EndElement();

    // The document once every element has ended (with the line break that ends the file).
    QByteArray Document() const { return document_; }
    // Room for a document of about that many bytes, so a large one is not copied as it grows.
    void Reserve(qsizetype bytes) { document_.reserve(bytes); }

private:
    void CloseStartTag();
    // Starts an element for text: false, with the element ended as an empty-element tag, when
    // there is none to write.
    bool StartTextElement(std::string_view name, bool empty);
    void EndTextElement(std::string_view name);
    // Pops the element that ended; the root's end ends the file.
    void Ended();
    bool AppendEscaped(QStringView text, bool attribute);

    QByteArray document_;
    std::vector<std::string_view> open_;
    bool startTagOpen_ = false;
};

}  // namespace kalmor
