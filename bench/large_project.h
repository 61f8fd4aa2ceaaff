#pragma once

#include <QString>

namespace kalmor {
class TProject;
}

namespace kalmor::bench {

// The largest project the file format has to carry: a module on every address from 00 up, of
// mixed models, with every channel named, every action table of every output filled to its
// capacity with actions of the project's buttons, every timer and program step set, and a
// number of temperature controllers among them.
struct TLargeProjectShape {
    int modules = 255;
    int controllers = 20;
};

// Fills an empty project. Throws std::runtime_error when a model it needs has no module class,
// or when the family code reports an error while the project is built.
void BuildLargeProject(TProject& project, const TLargeProjectShape& shape = {});

// Builds the project and writes it to fileName in the form the program itself saves it: built,
// saved, loaded and saved again. Throws std::runtime_error when the file does not load without
// errors or when a further save of the loaded project would write a different file.
void WriteLargeProject(const QString& fileName, const TLargeProjectShape& shape = {});

}  // namespace kalmor::bench
