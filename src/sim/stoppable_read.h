#pragma once

#include <functional>

#include <QByteArray>

namespace kalmor {

// Asked now and then while a start waits: true once the program is to end (a signal came).
// Called on the waiting thread, so it must be safe there; reading an atomic flag is.
using TStopRequested = std::function<bool()>;

// Runs `read` on a thread of its own and waits for it, asking `stopRequested` every 50 ms, so a
// read that hangs (a stalled network share) cannot keep the program from ending: once a stop is
// asked for, the read is left to finish alone (it owns all it uses) and ESimStartStopped is
// thrown. Without a stopRequested it reads on the calling thread. Either way a failure of `read`
// comes back as ESimError with its message.
QByteArray ReadUnlessStopped(std::function<QByteArray()> read, const TStopRequested& stopRequested);

}  // namespace kalmor
