/*
 * Turns a project file into virtual modules. ReadModules reads the bytes through
 * ReadUnlessStopped, so a stop request can end a slow read, and parses them with the project
 * loader's element reader. It then maps each Module element to a TProjectModule, refusing types
 * that are unknown or have no simulation model. ModulesFromProjectUnlessStopped builds one
 * TVirtualModule per record and loads the snapshot and working image text into its memory. Every
 * failure ends up as ESimError.
 */
#include "sim/project_reader.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include "bus/hex.h"
#include "model/helpers.h"
#include "project/project_errors.h"
#include "project/project_reader.h"
#include "sim/sim_error.h"
#include "sim/sim_model.h"
#include "sim/stoppable_read.h"
#include "sim/virtual_module.h"

namespace kalmor {
namespace {

// The reasons name the file (and the place), as the project loader's do.
[[noreturn]] void Fail(const QString& fileName, const QString& reason) {
    // ProjectReadFailure builds the message from the file name and the reason, so these messages
    // match the loader's.
    throw ESimError(ProjectReadFailure(fileName, reason).toStdString());
}

TModuleType TypeOf(const TModuleElement& element, const QString& fileName) {
    // The name goes to an ordinal and then to an optional type; a name that maps to no type leaves
    // the optional empty.
    const int ordinal = ModuleTypeFromName(element.type);
    const auto type = ModuleTypeFromOrdinal(ordinal);
    if (!type) {
        Fail(fileName,
             QStringLiteral("unknown module type \"%1\"%2").arg(element.type, element.Where()));
    }
    // A known type is still refused when FindSimModel finds no simulation model for it.
    if (!FindSimModel(*type)) {
        Fail(fileName, QStringLiteral("module type \"%1\" is not simulated%2")
                           .arg(ModuleTypeValueName(*type), element.Where()));
    }
    return *type;
}

TProjectModule ModuleOf(const TModuleElement& element, const QString& fileName) {
    TProjectModule module;
    module.type = TypeOf(element, fileName);
    module.build = element.Build(module.type);
    module.address = element.Address();
    module.serial = element.Serial();
    // An empty caption in the file falls back to the model's name.
    module.caption = element.caption.isEmpty() ? ModuleTypeName(module.type) : element.caption;
    // Both images are stored in the file as bytes and are read here as UTF-8 hex text.
    module.memory = QString::fromUtf8(element.memory.data(), qsizetype(element.memory.size()));
    module.snapshot =
        QString::fromUtf8(element.snapshot.data(), qsizetype(element.snapshot.size()));
    return module;
}

// Tests stand in for a stalled disk with this: the read first waits so many milliseconds, and
// says so on stderr, so that a test knows the wait has begun.
QByteArray ReadBytes(const QString& fileName) {
    // The stall is off when the variable is unset or not a number, since that reads as 0.
    const int stallMs = qEnvironmentVariableIntValue("KALMOR_SIM_READ_STALL_MS");
    if (stallMs > 0) {
        std::fprintf(stderr, "kalmor: the project read stalls for %d ms\n", stallMs);
        std::fflush(stderr);
        std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
    }
    return ReadProjectBytes(fileName);
}

std::vector<TProjectModule> ReadModules(const QString& fileName,
                                        const TStopRequested& stopRequested) {
    // Only the read may wait on the disk; the parse is ours and quick.
    const QByteArray bytes =
        ReadUnlessStopped([fileName] { return ReadBytes(fileName); }, stopRequested);
    TProjectElements elements;
    try {
        // Capped and parsed as the loader does, so what it refuses is refused here.
        elements = ReadProjectElements(bytes, fileName);
    } catch (const EProjectFileError& e) {
        // The loader's exception is rethrown as ESimError, so callers need to catch only one type.
        throw ESimError(e.what());
    }
    std::vector<TProjectModule> modules;
    modules.reserve(elements.modules.size());
    for (const TModuleElement& element : elements.modules)
        modules.push_back(ModuleOf(element, fileName));
    return modules;
}

}  // namespace

std::vector<TProjectModule> ReadProjectModules(const QString& fileName) {
    return ReadModules(fileName, {});
}

std::vector<std::unique_ptr<TVirtualModule>> ModulesFromProject(const QString& fileName) {
    return ModulesFromProjectUnlessStopped(fileName, {});
}

std::vector<std::unique_ptr<TVirtualModule>> ModulesFromProjectUnlessStopped(
    const QString& fileName, const TStopRequested& stopRequested) {
    std::vector<std::unique_ptr<TVirtualModule>> modules;
    for (const TProjectModule& record : ReadModules(fileName, stopRequested)) {
        auto module = std::make_unique<TVirtualModule>(record.type, record.address, record.build,
                                                       record.serial);
        try {
            // The snapshot text is loaded before the working image text. An error from either one
            // is caught below.
            module->Memory().SetSnapshotText(record.snapshot);
            module->Memory().SetText(record.memory);
        } catch (const std::exception& error) {
            // Fail throws, so the module is never added and the whole read fails; the message
            // names the module by its address, formatted by Hex as two digits.
            Fail(fileName, QStringLiteral("%1 in the image of module %2")
                               .arg(QString::fromUtf8(error.what()), Hex(record.address, 2)));
        }
        modules.push_back(std::move(module));
    }
    return modules;
}

}  // namespace kalmor
