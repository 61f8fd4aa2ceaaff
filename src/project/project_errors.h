#pragma once

#include <stdexcept>
#include <string>

#include <QString>

namespace kalmor {

// A project file that cannot be taken as a project: not well-formed, of a form the program never
// writes, or naming a module type the program cannot represent. The message names the file.
class EProjectFileError : public std::runtime_error {
public:
    explicit EProjectFileError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

}  // namespace kalmor
