#pragma once

// Paths a user may hand a program that name no file to read: a pipe without a writer (an open
// that waits for one never returns), a device that never ends, a folder, a link to a pipe, and
// nothing at all. Every reader of a user's path is run over the same table.

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalmor::test {

struct SpecialPath {
    enum TKind { kPipe, kDevice, kFolder, kLinkToPipe, kMissing };
    const char* what;
    TKind kind;
    QString path;

    bool Missing() const { return kind == kMissing; }
    bool Pipe() const { return kind == kPipe || kind == kLinkToPipe; }
    // What every reader says about it; empty for the missing path, which each reader words in
    // its own way.
    QString Refusal() const {
        if (kind == kMissing) return {};
        return kind == kFolder ? path + QStringLiteral(" is a directory")
                               : path + QStringLiteral(" is not a regular file");
    }
};

class SpecialPaths {
public:
    SpecialPaths() {
        const QString pipe = dir_.filePath(QStringLiteral("pipe.kdp"));
        const QString folder = dir_.filePath(QStringLiteral("folder.kdp"));
        const QString link = dir_.filePath(QStringLiteral("link.kdp"));
        ready_ = dir_.isValid() && ::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0 &&
                 QDir(dir_.path()).mkdir(QStringLiteral("folder.kdp")) && QFile::link(pipe, link) &&
                 QFile::exists(QStringLiteral("/dev/zero"));
        paths_ = {{"a pipe", SpecialPath::kPipe, pipe},
                  {"a device", SpecialPath::kDevice, QStringLiteral("/dev/zero")},
                  {"a folder", SpecialPath::kFolder, folder},
                  {"a link to a pipe", SpecialPath::kLinkToPipe, link},
                  {"a missing file", SpecialPath::kMissing,
                   dir_.filePath(QStringLiteral("missing.kdp"))}};
    }
    SpecialPaths(const SpecialPaths&) = delete;
    SpecialPaths& operator=(const SpecialPaths&) = delete;

    bool Ready() const { return ready_; }
    const std::vector<SpecialPath>& All() const { return paths_; }
    QString Folder() const { return dir_.path(); }

    // Runs `call` and waits at most `bound` for it. A call still waiting then (in an open of the
    // pipe, where a fault would leave it) is let go by opening the pipe's other end, so the test
    // fails instead of hanging; false then.
    bool EndsWithin(const std::function<void()>& call,
                    std::chrono::milliseconds bound = std::chrono::seconds(10)) const {
        std::packaged_task<void()> task(call);
        std::future<void> done = task.get_future();
        std::thread thread(std::move(task));
        const bool inTime = done.wait_for(bound) == std::future_status::ready;
        while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            const int fd =
                ::open(QFile::encodeName(paths_[0].path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        thread.join();
        done.get();  // what the call threw, for the test to see
        return inTime;
    }

private:
    QTemporaryDir dir_;
    std::vector<SpecialPath> paths_;
    bool ready_ = false;
};

}  // namespace kalmor::test
