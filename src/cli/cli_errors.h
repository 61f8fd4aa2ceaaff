#pragma once

#include <stdexcept>

#include <QString>

namespace kalmor::cli {

// A wrong command line: the message and exit status 2.
class EUsage : public std::runtime_error {
public:
    explicit EUsage(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A bus or file failure: the reason and exit status 1.
class EFailure : public std::runtime_error {
public:
    explicit EFailure(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A signal cut the command short before it had anything to save (while connecting, say): the
// exit status of an interruption.
class EInterrupted : public std::runtime_error {
public:
    EInterrupted() : std::runtime_error("interrupted") {}
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

}  // namespace kalmor::cli
