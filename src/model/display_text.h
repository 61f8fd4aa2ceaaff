#pragma once

#include <QString>

namespace kalmor {

// Text from a file or a module (names, comments, messages that quote them) made safe to show:
// every control character and every other character that does not print (DEL, the C1 controls,
// the bidirectional controls such as U+202E, a lone surrogate) becomes \xNN, or \uNNNN above FF,
// so a crafted name can neither send escape sequences to a terminal nor turn the text around it.
// Printable characters of any script stay as they are.
QString EscapedForDisplay(const QString& text);

// Whether EscapedForDisplay would change the text.
bool NeedsEscapeForDisplay(const QString& text);

}  // namespace kalmor
