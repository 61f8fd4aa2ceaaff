#pragma once

#include <memory>

class QSocketNotifier;

namespace kalmor {

// Ends the application's event loop on SIGTERM or SIGINT. The signal handler only writes a byte
// to a socket pair; the loop sees it and quits, so the program ends cleanly on its own thread.
class TQuitOnSignals {
public:
    TQuitOnSignals();
    ~TQuitOnSignals();
    TQuitOnSignals(const TQuitOnSignals&) = delete;
    TQuitOnSignals& operator=(const TQuitOnSignals&) = delete;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace kalmor
