#pragma once

#include <QString>

namespace kalmor::cli {

// What a command's --help shows below its options: the output it prints and its exit statuses.
// `name` as the command line spells it ("scan", "project show"); empty for an unknown name.
QString CommandHelpNotes(const QString& name);

// The exit statuses every command shares, for the program's own --help.
QString ExitStatusHelp();

}  // namespace kalmor::cli
