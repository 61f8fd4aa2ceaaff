#pragma once

#include <memory>

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "sim/installation.h"

namespace kalmor {

// The virtual installation inside the calling process, for `kalmorctl --sim` and
// `kalmordesk --demo`: it runs on a thread of its own (so the caller's waits never stall the
// simulated bus) and listens on a free loopback port. It has no standard-input commands.
// Destroying it stops the thread and discards the installation.
class TEmbeddedSimulator {
public:
    // Starts the installation of options (only the project, faults, seed, pacing and the stop
    // request count; it always listens on 127.0.0.1 with a port the system picks) and returns
    // once it listens. Throws ESimError when it cannot start, ESimStartStopped when
    // options.stopRequested said so while the project was read (asked on the installation's
    // thread, so it must be safe there). Needs a QCoreApplication.
    static std::unique_ptr<TEmbeddedSimulator> Start(const TSimOptions& options = {});
    // The demo (empty file name) or the project's modules.
    static std::unique_ptr<TEmbeddedSimulator> Start(const QString& projectFile,
                                                     TStopRequested stopRequested = {});

    ~TEmbeddedSimulator();
    TEmbeddedSimulator(const TEmbeddedSimulator&) = delete;
    TEmbeddedSimulator& operator=(const TEmbeddedSimulator&) = delete;

    quint16 Port() const { return port_; }

    // Carries out one console line (list, mem, press, ...) on the installation's thread and
    // returns its answer lines. Throws ESimError for a line the console refuses, or when the
    // installation has stopped. Call it from any thread but the installation's own.
    QStringList Execute(const QString& line);

private:
    class Thread;
    TEmbeddedSimulator() = default;

    std::unique_ptr<Thread> thread_;
    quint16 port_ = 0;
};

}  // namespace kalmor
