#pragma once

#include <QLockFile>
#include <QString>

namespace kalmor {

// Keeps a second program from saving over a project this one has loaded and will save: a lock
// file beside the project file, held until the object goes. A lock left behind by a process that
// no longer runs is taken over; a live holder's lock never goes stale with age.
class TProjectLock {
public:
    enum class TResult {
        lrLocked,  // this object holds the lock
        lrInUse,   // another program holds it; OwnerPid tells which
        lrFailed   // the lock file could not be made (FailureText tells why)
    };

    explicit TProjectLock(const QString& projectFile);
    TProjectLock(const TProjectLock&) = delete;
    TProjectLock& operator=(const TProjectLock&) = delete;

    // Tries once, without waiting.
    TResult TryLock();
    void Unlock() { lock_.unlock(); }
    bool IsLocked() const { return lock_.isLocked(); }

    // After lrInUse: the holder's process id (0 when the lock file cannot be read).
    qint64 OwnerPid() const;
    // "F is in use by another program (pid N)", F as given.
    QString InUseText() const;
    // After lrFailed: why.
    QString FailureText() const;

    static QString LockFileName(const QString& projectFile);

private:
    QString projectFile_;
    QLockFile lock_;
};

}  // namespace kalmor
