#pragma once

#include <functional>

namespace kalmor::cli {

enum class TWaitResult { Done, TimedOut, Interrupted };

// Runs the event loop until `done` holds, `timeoutMs` has passed (a negative time never ends)
// or SIGINT arrives.
TWaitResult WaitFor(const std::function<bool()>& done, int timeoutMs);

}  // namespace kalmor::cli
