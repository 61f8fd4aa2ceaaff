/*
 * Builds a project file's XML from a TProject in one pass at construction. It writes Settings,
 * then the Customer and Installer contacts from the shared kCustomerFileFields table, then one
 * Module element per module with hex attributes and hex image elements. Text the XML cannot store
 * does not throw: WriteText keeps the first such fault in fault_, and the caller checks Fault
 * before using Document.
 */
#include "project/project_writer.h"

#include "bus/hex.h"
#include "model/module.h"
#include "project/project.h"

namespace kalmor {

TProjectWriter::TProjectWriter(const TProject& project) {
    Write(project);
}

void TProjectWriter::Write(const TProject& project) {
    // The images' digits are most of a file: four per byte, working image and snapshot.
    qsizetype bytes = 4096;
    // For example, two modules with 256-byte images reserve 4096 + 2 × (4 × 256 + 512) = 7168
    // bytes.
    for (const TModule* module : project.Modules()) bytes += 4 * module->Memory().Size() + 512;
    xml_.Reserve(bytes);
    xml_.StartElement("Project");
    xml_.StartElement("Settings");
    // Owner descriptions are lambdas, so the text naming the owner is built only if a fault is
    // recorded.
    const auto theProject = [] { return QStringLiteral("the project"); };
    WriteText("Name", project.Name(), theProject);
    WriteText("Comments", project.Comments(), theProject);
    xml_.EndElement();
    const std::pair<const char*, const TCustomer*> contacts[] = {
        {"Customer", &project.Customer()}, {"Installer", &project.Installer()}};
    for (const auto& [element, contact] : contacts) {
        xml_.StartElement(element);
        for (const TCustomerField& field : kCustomerFileFields)
            WriteText(field.element, (contact->*field.get)(),
                      [name = element] { return QString::fromLatin1(name); });
        xml_.EndElement();
    }
    WriteModules(project);
    xml_.EndElement();
}

void TProjectWriter::WriteModules(const TProject& project) {
    xml_.StartElement("Modules");
    for (const TModule* module : project.Modules()) {
        xml_.StartElement("Module");
        // This is the attribute order in the file; the reader looks attributes up by name, so the
        // order does not affect loading.
        xml_.Attribute("build", Hex(module->Build(), 4));
        xml_.Attribute("address", Hex(module->Address(), 2));
        xml_.Attribute("type", ModuleTypeValueName(module->TypeId()));
        xml_.Attribute("serial", Hex(module->Serial(), 4));
        const auto owner = [module] {
            return QStringLiteral("module %1").arg(Hex(module->Address(), 2));
        };
        WriteText("Caption", module->Caption(), owner);
        xml_.HexElement("Memory", module->Memory().Working());
        xml_.HexElement("Snapshot", module->Memory().Snapshot());
        xml_.EndElement();
    }
    xml_.EndElement();
}

void TProjectWriter::WriteText(const char* element, const QString& text,
                               const std::function<QString()>& owner) {
    // The first text that held a character XML cannot store is named.
    if (!xml_.TextElement(element, text) && fault_.isEmpty()) {
        fault_ = QStringLiteral(
                     "the \"%1\" of %2 holds a character that a project file cannot "
                     "store")
                     .arg(QLatin1String(element), owner());
    }
}

}  // namespace kalmor
