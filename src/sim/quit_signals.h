#pragma once

#include <memory>

class QSocketNotifier;

namespace kalmor {

// Ends the application's event loop on SIGTERM or SIGINT. The signal handler only sets a flag
// and writes a byte to a socket pair; the loop sees it and quits, so the program ends cleanly on
// its own thread. A signal that comes before the loop runs is kept: the loop quits as it starts.
class TQuitOnSignals {
public:
    TQuitOnSignals();
    ~TQuitOnSignals();
    TQuitOnSignals(const TQuitOnSignals&) = delete;
    TQuitOnSignals& operator=(const TQuitOnSignals&) = delete;

    // Whether one of the signals came since such an object was made: for waits outside the
    // event loop, such as the start of a simulator (TSimOptions::stopRequested). Safe on any
    // thread.
    static bool Requested();

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace kalmor
