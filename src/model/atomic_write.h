#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QSaveFile>
#include <QString>

namespace kalmor {

// Makes the file an atomic write goes through.
using TSaveFileOpener = std::function<std::unique_ptr<QSaveFile>(const QString& fileName)>;

// The opener of every atomic write whose caller names none: a plain QSaveFile, unless a test has
// put another in place (to make writes fail, for one).
TSaveFileOpener& DefaultSaveFileOpener();

// Writes the bytes to fileName through a temporary file that replaces it only once complete, so
// a failure at any point leaves the previous file as it was. Returns the reason of a failure, or
// an empty text on success. Uses `opener` when set, else the default one.
QString WriteAtomically(const QString& fileName, const QByteArray& bytes,
                        const TSaveFileOpener& opener = {});

}  // namespace kalmor
