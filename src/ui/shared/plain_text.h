#pragma once

#include <QString>

class QLabel;

namespace kalmor {

// Text that comes from a project file, a module, the bus, a path or an error message is shown as
// plain text, never as markup or a link, with the characters that would hide or turn text around
// (controls, direction overrides) written out as the command-line tool writes them.

// The text as shown: each line escaped, the line breaks kept.
QString ShownText(const QString& text);
// The label shows its text as plain text and never opens a link.
void MakePlain(QLabel& label);
// Both: the label plain, showing the text.
void SetPlainText(QLabel& label, const QString& text);
// A menu entry showing the text exactly: '&' doubled so it is no accelerator, controls escaped.
QString MenuText(const QString& text);

}  // namespace kalmor
