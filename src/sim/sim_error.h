#pragma once

#include <stdexcept>
#include <string>

namespace kalmor {

// A simulator that cannot start or a command it cannot carry out; the message is for the user.
class ESimError : public std::runtime_error {
public:
    explicit ESimError(const std::string& message) : std::runtime_error(message) {}
};

// A start given up because the program was asked to end while it waited: no fault to report.
class ESimStartStopped : public ESimError {
public:
    ESimStartStopped() : ESimError("The simulator's start was stopped.") {}
};

}  // namespace kalmor
