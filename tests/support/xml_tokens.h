#pragma once

// The elements, attributes and texts of an XML document as lines, once through the program's own
// reader and once through Qt's, so the two can be held against each other: whatever the own
// reader accepts, Qt's must accept with the same content. Texts are merged between tags and
// left out around the root; comments and processing instructions are left out.

#include <optional>
#include <string>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include "project/xml_reader.h"

namespace kalmor::test {

class TXmlTokenLines {
public:
    void Start(const QString& name) {
        Flush();
        ++depth_;
        lines_ += QStringLiteral("S %1\n").arg(name);
    }
    void Attribute(const QString& name, const QString& value) {
        lines_ += QStringLiteral("A %1=%2\n").arg(name, Escaped(value));
    }
    void Text(const QString& text) {
        if (depth_ > 0) text_ += text;
    }
    void End(const QString& name) {
        Flush();
        --depth_;
        lines_ += QStringLiteral("E %1\n").arg(name);
    }
    QString Lines() const { return lines_; }

private:
    static QString Escaped(QString text) {
        return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
            .replace(QLatin1Char('\r'), QStringLiteral("\\r"))
            .replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    }
    void Flush() {
        if (!text_.isEmpty()) lines_ += QStringLiteral("T %1\n").arg(Escaped(text_));
        text_.clear();
    }

    QString lines_;
    QString text_;
    int depth_ = 0;
};

inline QString FromUtf8(std::string_view text) {
    return XmlText(text);
}

// The own reader's lines, or nullopt when it refuses the document.
inline std::optional<QString> OwnReaderLines(const QByteArray& document,
                                             QString* reason = nullptr) {
    try {
        TXmlReader xml(document);
        TXmlTokenLines lines;
        for (;;) {
            switch (xml.Next()) {
                case TXmlToken::xtStartElement:
                    lines.Start(FromUtf8(xml.Name()));
                    for (const std::string_view name : xml.AttributeNames())
                        lines.Attribute(FromUtf8(name), xml.Attribute(name).value_or(QString()));
                    break;
                case TXmlToken::xtText:
                    lines.Text(FromUtf8(xml.Text()));
                    break;
                case TXmlToken::xtEndElement:
                    lines.End(FromUtf8(xml.Name()));
                    break;
                case TXmlToken::xtEndDocument:
                    return lines.Lines();
            }
        }
    } catch (const EXmlError& e) {
        if (reason != nullptr) *reason = e.Reason();
        return std::nullopt;
    }
}

// Qt's lines (names as written, no namespace processing), or nullopt when it refuses.
inline std::optional<QString> QtReaderLines(const QByteArray& document) {
    QXmlStreamReader xml(document);
    xml.setNamespaceProcessing(false);
    TXmlTokenLines lines;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
            case QXmlStreamReader::StartElement:
                lines.Start(xml.qualifiedName().toString());
                for (const QXmlStreamAttribute& attribute : xml.attributes())
                    lines.Attribute(attribute.qualifiedName().toString(),
                                    attribute.value().toString());
                break;
            case QXmlStreamReader::Characters:
                lines.Text(xml.text().toString());
                break;
            case QXmlStreamReader::EndElement:
                lines.End(xml.qualifiedName().toString());
                break;
            default:
                break;
        }
    }
    if (xml.hasError()) return std::nullopt;
    return lines.Lines();
}

}  // namespace kalmor::test
