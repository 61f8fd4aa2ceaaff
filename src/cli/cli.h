#pragma once

#include <QStringList>
#include <QTextStream>

namespace kalmor::cli {

// kalmorctl: runs the command line in `arguments` (program name first) and returns the exit
// status. Needs a QCoreApplication.
int Run(const QStringList& arguments);
// The same with the two output streams given (tests run commands in-process).
int Run(const QStringList& arguments, QTextStream& out, QTextStream& err);

}  // namespace kalmor::cli
