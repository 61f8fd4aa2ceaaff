#include "model/atomic_write.h"

namespace kalmor {
namespace {

// A write that a full disk cuts short reports no reason of its own; the next attempt at the rest
// fails at once, with the system's.
QString Reason(QSaveFile& file, const QByteArray& bytes, qint64 written) {
    if (file.error() == QFileDevice::NoError && written >= 0 && written < bytes.size())
        file.write(bytes.constData() + written, bytes.size() - written);
    if (file.error() == QFileDevice::NoError) file.flush();
    return file.errorString();
}

}  // namespace

TSaveFileOpener& DefaultSaveFileOpener() {
    static TSaveFileOpener opener;
    return opener;
}

QString WriteAtomically(const QString& fileName, const QByteArray& bytes,
                        const TSaveFileOpener& opener) {
    const TSaveFileOpener& open = opener ? opener : DefaultSaveFileOpener();
    std::unique_ptr<QSaveFile> file = open ? open(fileName) : std::make_unique<QSaveFile>(fileName);
    // Never in place: a failure must leave the previous file as it was.
    file->setDirectWriteFallback(false);
    if (!file->open(QIODevice::WriteOnly)) {
        const QString reason = file->errorString();
        file->cancelWriting();
        return reason;
    }
    // Every step is checked: commit would take a short file for a complete one.
    const qint64 written = file->write(bytes);
    if (written != bytes.size() || !file->flush()) {
        const QString reason = Reason(*file, bytes, written);
        file->cancelWriting();
        return reason;
    }
    if (!file->commit()) return file->errorString();
    return QString();
}

}  // namespace kalmor
