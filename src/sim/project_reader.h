#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

#include "model/module_type.h"
#include "sim/stoppable_read.h"

namespace kalmor {

class TVirtualModule;

// One "Module" element of a project file, read as the project loader reads it: attributes that
// do not parse leave the defaults, missing elements read as empty text.
struct TProjectModule {
    TModuleType type = TModuleType::KXBTN8;
    std::uint8_t address = 0;
    int build = 0;
    int serial = 0;
    QString caption;   // the model name when the file's caption is empty
    QString memory;    // the working image as hex text
    QString snapshot;  // the snapshot image as hex text
};

// The module elements of a project file, in document order. Throws ESimError for a missing file,
// a path that is no regular file, a document that is not well-formed and a type name that names
// no module model with a class.
std::vector<TProjectModule> ReadProjectModules(const QString& fileName);

// The project's modules as virtual modules, their working images filled from the file; throws
// ESimError as ReadProjectModules does and for image text that does not fill the image.
std::vector<std::unique_ptr<TVirtualModule>> ModulesFromProject(const QString& fileName);
// The same, with a read that gives way to a stop (ReadUnlessStopped: ESimStartStopped).
std::vector<std::unique_ptr<TVirtualModule>> ModulesFromProjectUnlessStopped(
    const QString& fileName, const TStopRequested& stopRequested);

}  // namespace kalmor
