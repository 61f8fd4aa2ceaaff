// The project lock between two holders in one process (the pid is then this process's own).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "project/project_lock.h"

namespace kalmor {
namespace {

// Both holders run in this process, so the pid the second one reads back equals applicationPid().
TEST(ProjectLockTest, OneHolderAtATimeAndTheOtherLearnsItsPid) {
    QTemporaryDir dir;
    const QString file = dir.filePath("house.kdp");
    TProjectLock first(file);
    ASSERT_EQ(first.TryLock(), TProjectLock::TResult::lrLocked);
    // The lock is a sibling file, the project name with .lock appended; the project file itself
    // need not exist.
    EXPECT_TRUE(QFile::exists(file + ".lock"));

    TProjectLock second(file);
    EXPECT_EQ(second.TryLock(), TProjectLock::TResult::lrInUse);
    EXPECT_EQ(second.OwnerPid(), QCoreApplication::applicationPid());
    EXPECT_EQ(second.InUseText(), QStringLiteral("%1 is in use by another program (pid %2)")
                                      .arg(file)
                                      .arg(QCoreApplication::applicationPid()));

    // Unlock deletes the lock file, and this is what lets the second holder's retry succeed.
    first.Unlock();
    EXPECT_FALSE(QFile::exists(file + ".lock"));
    EXPECT_EQ(second.TryLock(), TProjectLock::TResult::lrLocked);
}

TEST(ProjectLockTest, AFolderThatCannotHoldTheLockFails) {
    QTemporaryDir dir;
    TProjectLock lock(dir.filePath("missing/house.kdp"));
    // The parent folder "missing" does not exist, so no lock file can be made: lrFailed, not
    // lrInUse.
    EXPECT_EQ(lock.TryLock(), TProjectLock::TResult::lrFailed);
    EXPECT_TRUE(lock.FailureText().startsWith(QStringLiteral("Cannot lock ")));
}

}  // namespace
}  // namespace kalmor
