#include "sim/project_reader.h"

#include <exception>

#include <QFile>
#include <QXmlStreamReader>

#include "model/helpers.h"
#include "sim/sim_error.h"
#include "sim/sim_model.h"
#include "sim/virtual_module.h"

namespace kalmor {
namespace {

TModuleType TypeOf(const QString& name) {
    const int ordinal = ModuleTypeFromName(name);
    const auto type = ModuleTypeFromOrdinal(ordinal);
    if (!type || !FindSimModel(*type))
        throw ESimError("Unknown module type \"" + name.toStdString() + "\" in the project file");
    return *type;
}

TProjectModule ReadModule(QXmlStreamReader& xml) {
    const QXmlStreamAttributes attributes = xml.attributes();
    TProjectModule module;
    module.type = TypeOf(attributes.value(QLatin1String("type")).toString());
    module.build =
        HexToIntDef(attributes.value(QLatin1String("build")).toString(), DefaultBuild(module.type));
    module.address = static_cast<std::uint8_t>(
        HexToIntDef(attributes.value(QLatin1String("address")).toString(), 0) & 0xFF);
    module.serial = HexToIntDef(attributes.value(QLatin1String("serial")).toString(), 0);
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        if (name == QLatin1String("Caption"))
            module.caption = text;
        else if (name == QLatin1String("Memory"))
            module.memory = text;
        else if (name == QLatin1String("Snapshot"))
            module.snapshot = text;
    }
    if (module.caption.isEmpty()) module.caption = ModuleTypeName(module.type);
    return module;
}

void ReadModules(QXmlStreamReader& xml, std::vector<TProjectModule>& modules) {
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("Module"))
            modules.push_back(ReadModule(xml));
        else
            xml.skipCurrentElement();
    }
}

}  // namespace

std::vector<TProjectModule> ReadProjectModules(const QString& fileName) {
    QFile file(fileName);
    if (!file.exists()) throw ESimError("Project file not found: " + fileName.toStdString());
    if (!file.open(QIODevice::ReadOnly))
        throw ESimError("Cannot read " + fileName.toStdString() + ": " +
                        file.errorString().toStdString());
    QXmlStreamReader xml(&file);
    std::vector<TProjectModule> modules;
    bool modulesSeen = false;
    if (xml.readNextStartElement()) {  // the root, whatever its name
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("Modules") && !modulesSeen) {
                modulesSeen = true;
                ReadModules(xml, modules);
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    while (!xml.atEnd() && !xml.hasError()) xml.readNext();  // what follows the root must be sound
    if (xml.hasError()) {
        throw ESimError(fileName.toStdString() + ": " + xml.errorString().toStdString() +
                        " (line " + std::to_string(xml.lineNumber()) + ")");
    }
    return modules;
}

std::vector<std::unique_ptr<TVirtualModule>> ModulesFromProject(const QString& fileName) {
    std::vector<std::unique_ptr<TVirtualModule>> modules;
    for (const TProjectModule& record : ReadProjectModules(fileName)) {
        auto module = std::make_unique<TVirtualModule>(record.type, record.address, record.build,
                                                       record.serial);
        try {
            module->Memory().SetSnapshotText(record.snapshot);
            module->Memory().SetText(record.memory);
        } catch (const std::exception& error) {
            throw ESimError("Module " + QString::asprintf("%02X", record.address).toStdString() +
                            " of the project file: " + error.what());
        }
        modules.push_back(std::move(module));
    }
    return modules;
}

}  // namespace kalmor
