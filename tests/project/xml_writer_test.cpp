#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <vector>

#include <QXmlStreamWriter>

#include "project/xml_writer.h"
#include "support/xml_lines.h"

namespace kalmor {
namespace {

using test::DocumentLines;

const QString kTexts[] = {
    QStringLiteral("plain"),
    QStringLiteral("<markup> & \"quotes\" 'apostrophes'"),
    QStringLiteral("tab\tand\nline feed"),
    QStringLiteral("\u00C4\u00F6\u00DF \u20AC \U0001F600 \u007F"),
    QStringLiteral("0123456789ABCDEF"),
};

// Images beside the texts: none, and bytes whose digits include every hex digit and whose values
// would need escaping as characters.
const std::vector<std::uint8_t> kImages[] = {
    {},
    {0x00},
    {0x3C, 0x26, 0x0A, 0x0D, 0x7F, 0x80, 0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE}};

const std::vector<std::uint8_t>& ImageOf(std::size_t module) {
    return kImages[module % std::size(kImages)];
}

// The same nesting, attributes and texts through Qt's writer, as the project file was first
// written: files written before and after the change must not differ.
QByteArray QtWritten() {
    QByteArray document;
    QXmlStreamWriter xml(&document);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartElement(QStringLiteral("Project"));
    xml.writeStartElement(QStringLiteral("Empty"));
    xml.writeEndElement();
    for (std::size_t i = 0; i < std::size(kTexts); ++i) {
        xml.writeStartElement(QStringLiteral("Module"));
        xml.writeAttribute(QStringLiteral("name"), kTexts[i]);
        xml.writeTextElement(QStringLiteral("Caption"), kTexts[i]);
        xml.writeEmptyElement(QStringLiteral("Memory"));
        const auto& image = ImageOf(i);
        if (image.empty())
            xml.writeEmptyElement(QStringLiteral("Snapshot"));
        else
            xml.writeTextElement(
                QStringLiteral("Snapshot"),
                QString::fromLatin1(
                    QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()))
                        .toHex()
                        .toUpper()));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return document.mid(1);  // the formatter opens with a line break
}

TEST(XmlWriterTest, WritesTheBytesQtsWriterWrote) {
    TXmlWriter xml;
    xml.StartElement("Project");
    xml.StartElement("Empty");
    xml.EndElement();
    for (std::size_t i = 0; i < std::size(kTexts); ++i) {
        xml.StartElement("Module");
        EXPECT_TRUE(xml.Attribute("name", kTexts[i]));
        EXPECT_TRUE(xml.TextElement("Caption", kTexts[i]));
        EXPECT_TRUE(xml.TextElement("Memory", QString()));
        xml.HexElement("Snapshot", ImageOf(i));
        xml.EndElement();
    }
    xml.EndElement();
    EXPECT_EQ(xml.Document(), QtWritten());
}

TEST(XmlWriterTest, EveryTextReadsBackAsItWasIncludingCarriageReturns) {
    const QString texts[] = {QStringLiteral("a\rb\r\nc\n\rd"), QStringLiteral("\r"),
                             QStringLiteral(" lead and trail \t"), kTexts[1], kTexts[3]};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        TXmlWriter xml;
        xml.StartElement("P");
        ASSERT_TRUE(xml.Attribute("a", text));
        ASSERT_TRUE(xml.TextElement("T", text));
        xml.EndElement();
        const std::optional<QString> read = DocumentLines(xml.Document());
        ASSERT_TRUE(read.has_value()) << xml.Document().toStdString();
        test::TXmlLines expected;
        expected.Start(QStringLiteral("P"));
        expected.Attribute(QStringLiteral("a"), text);
        expected.Text(QStringLiteral("\n  "));  // the indentation
        expected.Start(QStringLiteral("T"));
        expected.Text(text);
        expected.End(QStringLiteral("T"));
        expected.Text(QStringLiteral("\n"));
        expected.End(QStringLiteral("P"));
        EXPECT_EQ(read->toStdString(), expected.Lines().toStdString());
    }
}

TEST(XmlWriterTest, RefusesCharactersXmlCannotHold) {
    const QString refused[] = {QStringLiteral("a\u0001b"), QString(QChar(0xD800)),
                               QString(QChar(0xDC00)) + QStringLiteral("x"), QString(QChar(0xFFFE)),
                               QString(QChar(0xFFFF))};
    for (const QString& text : refused) {
        SCOPED_TRACE(text.size());
        TXmlWriter xml;
        xml.StartElement("P");
        EXPECT_FALSE(xml.Attribute("a", text));
        EXPECT_FALSE(xml.TextElement("T", text));
        EXPECT_TRUE(xml.TextElement("U", QStringLiteral("fine")));
        xml.EndElement();
    }
}

}  // namespace
}  // namespace kalmor
