#include "sim/project_reader.h"

#include <exception>

#include <QFile>

#include "model/helpers.h"
#include "project/project_reader.h"
#include "project/xml_reader.h"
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

TProjectModule ReadModule(TXmlReader& xml) {
    const TModuleElement element = ReadModuleElement(xml);
    TProjectModule module;
    module.type = TypeOf(element.type);
    module.build = element.Build(module.type);
    module.address = element.Address();
    module.serial = element.Serial();
    module.caption = element.caption.isEmpty() ? ModuleTypeName(module.type) : element.caption;
    module.memory = QString::fromLatin1(element.memory);
    module.snapshot = QString::fromLatin1(element.snapshot);
    return module;
}

void ReadModules(TXmlReader& xml, std::vector<TProjectModule>& modules) {
    while (xml.NextChild()) {
        if (xml.Name() == "Module")
            modules.push_back(ReadModule(xml));
        else
            xml.SkipElement();
    }
}

std::vector<TProjectModule> ReadModules(TXmlReader& xml) {
    std::vector<TProjectModule> modules;
    if (xml.NextChild()) {  // the root, whatever its name
        bool modulesSeen = false;
        while (xml.NextChild()) {
            if (xml.Name() == "Modules" && !modulesSeen) {
                modulesSeen = true;
                ReadModules(xml, modules);
            } else {
                xml.SkipElement();
            }
        }
    }
    xml.Finish();  // what follows the root must be sound
    return modules;
}

}  // namespace

std::vector<TProjectModule> ReadProjectModules(const QString& fileName) {
    QFile file(fileName);
    if (!file.exists()) throw ESimError("Project file not found: " + fileName.toStdString());
    if (!file.open(QIODevice::ReadOnly))
        throw ESimError("Cannot read " + fileName.toStdString() + ": " +
                        file.errorString().toStdString());
    TXmlReader xml(file.readAll(), kMaxProjectElementDepth);
    try {
        return ReadModules(xml);
    } catch (const EXmlError& e) {
        throw ESimError(fileName.toStdString() + ": " + e.what() + " (line " +
                        std::to_string(xml.Position(e.Offset()).first) + ")");
    }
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
