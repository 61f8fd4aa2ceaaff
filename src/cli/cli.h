#pragma once

#include <QStringList>

namespace kalmor::cli {

// kalmorctl: runs the command line in `arguments` (program name first) and returns the exit
// status. Needs a QCoreApplication.
int Run(const QStringList& arguments);

}  // namespace kalmor::cli
