#include "model/atomic_write.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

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

// The new file replaces the old one, so it would belong to whoever saves (root, say). It takes
// the old file's owner and group where the saving user may set them; where not, it stays the
// saver's, as any new file would.
void KeepOwner(QSaveFile& file, const QString& fileName) {
#ifdef Q_OS_UNIX
    struct stat old {};
    const int fd = file.handle();
    if (fd < 0 || ::stat(QFile::encodeName(fileName).constData(), &old) != 0) return;
    if (::fchown(fd, old.st_uid, old.st_gid) == 0) return;
    // Not ours to give away: the group alone may still be ours to set (failing, it stays ours).
    [[maybe_unused]] const int groupOnly = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
#else
    Q_UNUSED(file);
    Q_UNUSED(fileName);
#endif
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
    KeepOwner(*file, fileName);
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
