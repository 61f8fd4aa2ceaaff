#include "project/project_writer.h"

#include <QXmlStreamWriter>

#include "model/module.h"
#include "project/project.h"

namespace kalmor {
namespace {

QString Hex(int value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

TProjectWriter::TProjectWriter(const TProject& project) {
    QXmlStreamWriter xml(&document_);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml_ = &xml;
    Write(project);
    xml_ = nullptr;
    // Without a declaration the formatter still opens with a line break; the root starts the file.
    if (document_.startsWith('\n')) document_.remove(0, 1);
}

void TProjectWriter::Write(const TProject& project) {
    xml_->writeStartElement(QStringLiteral("Project"));
    xml_->writeStartElement(QStringLiteral("Settings"));
    WriteText("Name", project.Name(), QStringLiteral("the project"));
    WriteText("Comments", project.Comments(), QStringLiteral("the project"));
    xml_->writeEndElement();
    const std::pair<const char*, const TCustomer*> contacts[] = {
        {"Customer", &project.Customer()}, {"Installer", &project.Installer()}};
    for (const auto& [element, contact] : contacts) {
        xml_->writeStartElement(QLatin1String(element));
        for (const TCustomerField& field : kCustomerFileFields)
            WriteText(field.element, (contact->*field.get)(), QLatin1String(element));
        xml_->writeEndElement();
    }
    WriteModules(project);
    xml_->writeEndElement();
    xml_->writeEndDocument();
}

void TProjectWriter::WriteModules(const TProject& project) {
    xml_->writeStartElement(QStringLiteral("Modules"));
    for (const TModule* module : project.Modules()) {
        xml_->writeStartElement(QStringLiteral("Module"));
        xml_->writeAttribute(QStringLiteral("build"), Hex(module->Build(), 4));
        xml_->writeAttribute(QStringLiteral("address"), Hex(module->Address(), 2));
        xml_->writeAttribute(QStringLiteral("type"), ModuleTypeValueName(module->TypeId()));
        xml_->writeAttribute(QStringLiteral("serial"), Hex(module->Serial(), 4));
        const QString owner = QStringLiteral("module %1").arg(Hex(module->Address(), 2));
        WriteText("Caption", module->Caption(), owner);
        WriteText("Memory", module->Memory().Text(), owner);
        WriteText("Snapshot", module->Memory().SnapshotText(), owner);
        xml_->writeEndElement();
    }
    xml_->writeEndElement();
}

void TProjectWriter::WriteText(const char* element, const QString& text, const QString& owner) {
    xml_->writeStartElement(QLatin1String(element));
    // A reader turns a bare carriage return into a line feed; as a character reference it
    // survives, so multi-line texts come back as they were.
    const QStringList lines = text.split(QLatin1Char('\r'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) xml_->writeEntityReference(QStringLiteral("#13"));
        if (!lines[i].isEmpty()) xml_->writeCharacters(lines[i]);
    }
    xml_->writeEndElement();
    // The writer refuses characters XML cannot hold; the first text that had one is named.
    if (xml_->hasError() && fault_.isEmpty()) {
        fault_ = QStringLiteral(
                     "the \"%1\" of %2 holds a character that a project file cannot "
                     "store")
                     .arg(QLatin1String(element), owner);
    }
}

}  // namespace kalmor
