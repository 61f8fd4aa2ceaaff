#pragma once

#include <stdexcept>
#include <string>

namespace kalmor {

// Bus and module faults. Callers show what() to the user as it is, so keep it readable.
class EBusError : public std::runtime_error {
public:
    explicit EBusError(const std::string& message) : std::runtime_error(message) {}
};

// Raised when a complete, checksum-correct frame carries an unknown priority byte. It is
// deliberately not an EBusError: it reports a peer's fault, not one of ours.
class EInvalidPriority : public std::runtime_error {
public:
    EInvalidPriority() : std::runtime_error("Invalid packet priority") {}
};

}  // namespace kalmor
