#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

namespace kalmor {

// The value of a hexadecimal text (either case, surrounding blanks allowed), or fallback when
// the text is empty, holds anything but hex digits or does not fit an int.
// A memory index as the program's messages show it: four upper-case hex digits and "h" (00F0h).
QString MemoryLocation(int index);

int HexToIntDef(const QString& text, int fallback);

// The items of text between separators, each trimmed of blanks. An empty or all-blank text has
// no items; empty items between separators are kept so positions stay meaningful.
QStringList SplitTrimmed(const QString& text, QChar separator = QLatin1Char(','));

// "stem number", as default channel names go ("Relay 3"): made for every channel of every module
// a project loads, without Qt's argument formatting.
QString Numbered(const char* stem, int number);

// The user's documents folder; throws EPathError("Could not determine My Documents path") when
// the system does not name one.
QString DocumentsFolder();

// The check behind DocumentsFolder, for a path the system reported (empty: none).
QString DocumentsFolderOrThrow(const QString& located);

}  // namespace kalmor
