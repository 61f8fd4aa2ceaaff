#pragma once

#include <QString>

namespace kalmor::cli {

// Text from a project file (names, comments, messages that quote them) made safe for a
// terminal: every control character and every other character that does not print becomes
// \xNN (\uNNNN above FF), so a crafted file cannot send escape sequences to the terminal.
QString TerminalText(const QString& text);

}  // namespace kalmor::cli
