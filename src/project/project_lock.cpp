/*
 * Wraps a QLockFile named after the project's absolute path plus ".lock". It maps QLockFile's
 * error states onto the three TryLock results and builds the messages shown for them. The project
 * path is kept as given, for those texts only.
 */
#include "project/project_lock.h"

#include <QFileInfo>

namespace kalmor {

QString TProjectLock::LockFileName(const QString& projectFile) {
    return QFileInfo(projectFile).absoluteFilePath() + QStringLiteral(".lock");
}

TProjectLock::TProjectLock(const QString& projectFile)
    : projectFile_(projectFile), lock_(LockFileName(projectFile)) {
    // A program may hold a project for hours (a long read, an open window); only a dead
    // holder's lock counts as stale.
    lock_.setStaleLockTime(0);
}

TProjectLock::TResult TProjectLock::TryLock() {
    // A timeout of 0 makes tryLock a single attempt that does not wait.
    if (lock_.tryLock(0)) return TResult::lrLocked;
    // Only LockFailedError means another process holds the lock; a permission error or any other
    // error counts as a failure to create the file.
    return lock_.error() == QLockFile::LockFailedError ? TResult::lrInUse : TResult::lrFailed;
}

qint64 TProjectLock::OwnerPid() const {
    qint64 pid = 0;
    QString host;
    QString application;
    return lock_.getLockInfo(&pid, &host, &application) ? pid : 0;
}

QString TProjectLock::InUseText() const {
    return QStringLiteral("%1 is in use by another program (pid %2)")
        .arg(projectFile_)
        .arg(OwnerPid());
}

QString TProjectLock::FailureText() const {
    const QString reason = lock_.error() == QLockFile::PermissionError
                               ? QStringLiteral("no permission to create the lock file %1")
                               : QStringLiteral("the lock file %1 could not be created");
    // The lock file's own name goes into the reason, so the message shows both paths.
    return QStringLiteral("Cannot lock %1: %2").arg(projectFile_, reason.arg(lock_.fileName()));
}

}  // namespace kalmor
