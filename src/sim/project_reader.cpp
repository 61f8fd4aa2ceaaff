#include "sim/project_reader.h"

#include <exception>

#include <QFile>

#include "bus/hex.h"
#include "model/helpers.h"
#include "project/project_errors.h"
#include "project/project_reader.h"
#include "project/xml_reader.h"
#include "sim/sim_error.h"
#include "sim/sim_model.h"
#include "sim/virtual_module.h"

namespace kalmor {
namespace {

// The reasons name the file (and the place), as the project loader's do.
[[noreturn]] void Fail(const QString& fileName, const QString& reason) {
    throw ESimError(ProjectReadFailure(fileName, reason).toStdString());
}

QString Where(const TXmlReader& xml, qsizetype offset) {
    const auto [line, column] = xml.Position(offset);
    return QStringLiteral(" (line %1, column %2)").arg(line).arg(column);
}

TModuleType TypeOf(const QString& name, const QString& where, const QString& fileName) {
    const int ordinal = ModuleTypeFromName(name);
    const auto type = ModuleTypeFromOrdinal(ordinal);
    if (!type) Fail(fileName, QStringLiteral("unknown module type \"%1\"%2").arg(name, where));
    if (!FindSimModel(*type))
        Fail(fileName, QStringLiteral("module type \"%1\" is not simulated%2")
                           .arg(ModuleTypeValueName(*type), where));
    return *type;
}

TProjectModule ReadModule(TXmlReader& xml, const QString& fileName) {
    const QString where = Where(xml, xml.Offset());
    const TModuleElement element = ReadModuleElement(xml);
    TProjectModule module;
    module.type = TypeOf(element.type, where, fileName);
    module.build = element.Build(module.type);
    module.address = element.Address();
    module.serial = element.Serial();
    module.caption = element.caption.isEmpty() ? ModuleTypeName(module.type) : element.caption;
    module.memory = QString::fromLatin1(element.memory);
    module.snapshot = QString::fromLatin1(element.snapshot);
    return module;
}

void ReadModules(TXmlReader& xml, std::vector<TProjectModule>& modules, const QString& fileName) {
    while (xml.NextChild()) {
        if (xml.Name() == "Module")
            modules.push_back(ReadModule(xml, fileName));
        else
            xml.SkipElement();
    }
}

std::vector<TProjectModule> ReadModules(TXmlReader& xml, const QString& fileName) {
    std::vector<TProjectModule> modules;
    if (xml.NextChild()) {  // the root, whatever its name
        bool modulesSeen = false;
        while (xml.NextChild()) {
            if (xml.Name() == "Modules" && !modulesSeen) {
                modulesSeen = true;
                ReadModules(xml, modules, fileName);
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
    QByteArray document;
    try {
        document = ReadProjectBytes(fileName);  // capped, as the loader reads
    } catch (const EProjectFileError& e) {
        throw ESimError(e.what());
    }
    TXmlReader xml(document, kMaxProjectElementDepth);
    try {
        return ReadModules(xml, fileName);
    } catch (const EXmlError& e) {
        Fail(fileName, e.Reason() + Where(xml, e.Offset()));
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
            Fail(fileName, QStringLiteral("%1 in the image of module %2")
                               .arg(QString::fromUtf8(error.what()), Hex(record.address, 2)));
        }
        modules.push_back(std::move(module));
    }
    return modules;
}

}  // namespace kalmor
