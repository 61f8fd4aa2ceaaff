#pragma once

#include <functional>

namespace kalmor::test {

// Spins the Qt event loop until `done` holds or `timeoutMs` passes; returns whether it held.
// Only integration tests (real sockets, real devices) use it.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

}  // namespace kalmor::test
