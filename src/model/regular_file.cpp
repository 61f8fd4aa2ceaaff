/*
 * Opens a named file for reading only when it is a regular file, and refuses directories, pipes,
 * devices and sockets with ENotRegularFile. PathKind sorts the path through QFileInfo, links
 * followed, and RegularFileRefusal turns that kind into a refusal text, or nothing for a regular
 * file or a missing path. On Unix, OpenRegularFile checks the path, then OpenRegularFileNoWait
 * opens it with O_NONBLOCK, checks the open descriptor with fstat, turns blocking back on and
 * hands the descriptor to QFile. Elsewhere both entry points use the path check and a plain QFile
 * open. A failed open returns the system's text; success returns an empty string.
 */
#include "model/regular_file.h"

#include <QFile>
#include <QFileInfo>

#include "model/errors.h"

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace kalmor {
namespace {

// The flag only picks the wording; both texts start with the path as given.
QString RefusalText(const QString& path, bool directory) {
    return directory ? QStringLiteral("%1 is a directory").arg(path)
                     : QStringLiteral("%1 is not a regular file").arg(path);
}

}  // namespace

TPathKind PathKind(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return TPathKind::pkMissing;
    if (info.isFile()) return TPathKind::pkRegularFile;
    return info.isDir() ? TPathKind::pkDirectory : TPathKind::pkOther;
}

std::optional<QString> RegularFileRefusal(const QString& path) {
    switch (PathKind(path)) {
        case TPathKind::pkMissing:
        case TPathKind::pkRegularFile:
            return std::nullopt;
        case TPathKind::pkDirectory:
            return RefusalText(path, true);
        case TPathKind::pkOther:
            break;
    }
    return RefusalText(path, false);
}

QString OpenRegularFilePortable(QFile& file) {
    if (const std::optional<QString> refusal = RegularFileRefusal(file.fileName()))
        throw ENotRegularFile(*refusal);
    if (!file.open(QIODevice::ReadOnly)) return file.errorString();
    return {};
}

#if defined(Q_OS_UNIX)

QString OpenRegularFile(QFile& file) {
    if (const std::optional<QString> refusal = RegularFileRefusal(file.fileName()))
        throw ENotRegularFile(*refusal);
    return OpenRegularFileNoWait(file);
}

QString OpenRegularFileNoWait(QFile& file) {
    // Without O_NONBLOCK, opening a pipe waits for a writer, which may never come.
    const int fd =
        ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return qt_error_string(errno);
    // Checking the descriptor rather than the path catches a path that became a pipe or a
    // directory after RegularFileRefusal ran.
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return qt_error_string(error);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        throw ENotRegularFile(RefusalText(file.fileName(), S_ISDIR(status.st_mode)));
    }
    // A regular file's reads wait for the disk as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // AutoCloseHandle makes QFile close the descriptor when the file closes; when this open fails
    // the descriptor is still ours, so it is closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return file.errorString();
    }
    return {};
}

#else

QString OpenRegularFile(QFile& file) {
    return OpenRegularFilePortable(file);
}

QString OpenRegularFileNoWait(QFile& file) {
    return OpenRegularFilePortable(file);
}

#endif

}  // namespace kalmor
