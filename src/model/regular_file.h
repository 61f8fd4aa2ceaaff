#pragma once

#include <optional>

#include <QString>

class QFile;

namespace kalmor {

// What a path names, links followed.
enum class TPathKind { pkMissing, pkRegularFile, pkDirectory, pkOther };
TPathKind PathKind(const QString& path);

// Why a path given to read from is no file to read, in the words every program uses:
// "<path> is a directory" or "<path> is not a regular file" (a pipe, a device, a socket), links
// followed. Nothing for a regular file, and nothing for a path that names nothing: each reader
// words a missing file in its own way.
std::optional<QString> RegularFileRefusal(const QString& path);

// Opens the file (its name set) for reading, only as a regular file: refused as above before the
// open (ENotRegularFile, so nothing ever waits on a pipe or a device), then opened without
// waiting and checked once more, for a path that changed in between. Returns the system's reason
// when the open fails, an empty text when the file is open.
QString OpenRegularFile(QFile& file);

// The two ways OpenRegularFile opens, behind one seam. NoWait is its second line on its own, for
// a path that changed after the check: an open that never waits, not even on a pipe without a
// writer (POSIX: O_NONBLOCK), and a refusal (ENotRegularFile) of what it then finds to be no
// regular file (fstat). Where the system has no such open, the portable one stands in: the check
// of the path, then a plain open. Both are built where they can be, so both are tested.
QString OpenRegularFileNoWait(QFile& file);
QString OpenRegularFilePortable(QFile& file);

}  // namespace kalmor
