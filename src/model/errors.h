#pragma once

#include <stdexcept>
#include <string>

#include <QString>

namespace kalmor {

// Small exception classes of the model layer, so callers and tests can tell the faults apart.
// Their messages are meant for the user (UTF-8 in what()).

// An index outside a memory image or table.
class ERangeError : public std::out_of_range {
public:
    explicit ERangeError(const std::string& message) : std::out_of_range(message) {}
};

// Text that does not parse as the number it should hold.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const std::string& message) : std::runtime_error(message) {}
};

// A file that a load was asked for does not exist.
class EFileNotFound : public std::invalid_argument {
public:
    EFileNotFound() : std::invalid_argument("File not found") {}
};

// Data that does not fit where it should go.
class EOverflowError : public std::overflow_error {
public:
    explicit EOverflowError(const std::string& message) : std::overflow_error(message) {}
};

// A dump shorter than the image it is loaded into.
class EUnderflowError : public std::underflow_error {
public:
    explicit EUnderflowError(const std::string& message) : std::underflow_error(message) {}
};

// A file that exists but cannot be read or written; the message is the file system's.
class EFileError : public std::runtime_error {
public:
    explicit EFileError(const std::string& message) : std::runtime_error(message) {}
};

// A path given to read from that names a folder, a pipe, a device or a socket: such a thing may
// never end, or never let an open return. The message says what the path is.
class ENotRegularFile : public EFileError {
public:
    explicit ENotRegularFile(const QString& message) : EFileError(message.toStdString()) {}
};

// The user's documents folder could not be found.
class EPathError : public std::runtime_error {
public:
    explicit EPathError(const std::string& message) : std::runtime_error(message) {}
};

// The message of any exception as user text.
inline QString ErrorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

}  // namespace kalmor
