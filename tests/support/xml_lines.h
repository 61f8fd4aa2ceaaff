#pragma once

// The elements, attributes and texts of an XML document as lines ("S name", "A name=value",
// "T text", "E name"), as the project reader sees it: texts merged between tags and left out
// around the root; comments and processing instructions left out.

#include <optional>

#include <QByteArray>
#include <QString>

#include "project/xml_document.h"

namespace kalmor::test {

class TXmlLines {
public:
    void Start(const QString& name) {
        Flush();
        lines_ += QStringLiteral("S %1\n").arg(name);
    }
    void Attribute(const QString& name, const QString& value) {
        lines_ += QStringLiteral("A %1=%2\n").arg(name, Escaped(value));
    }
    void Text(const QString& text) { text_ += text; }
    void End(const QString& name) {
        Flush();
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
};

inline void AddElementLines(const TXmlDocument& xml, pugi::xml_node element, TXmlLines& lines) {
    lines.Start(XmlText(element.name()));
    for (pugi::xml_attribute attribute : element.attributes()) {
        lines.Attribute(XmlText(attribute.name()),
                        xml.Attribute(element, attribute.name()).value_or(QString()));
    }
    for (pugi::xml_node child : element.children()) {
        if (child.type() == pugi::node_element)
            AddElementLines(xml, child, lines);
        else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            lines.Text(XmlText(xml.Text(child)));
    }
    lines.End(XmlText(element.name()));
}

// The document's lines, or nullopt (and the reason) when it is refused.
inline std::optional<QString> DocumentLines(const QByteArray& document, QString* reason = nullptr) {
    try {
        const TXmlDocument xml(document);
        TXmlLines lines;
        AddElementLines(xml, xml.Root(), lines);
        return lines.Lines();
    } catch (const EXmlError& e) {
        if (reason != nullptr) *reason = e.Reason();
        return std::nullopt;
    }
}

}  // namespace kalmor::test
