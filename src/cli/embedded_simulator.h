#pragma once

#include <memory>

#include <QString>

namespace kalmor::cli {

// The virtual installation run inside kalmorctl on its own thread, on a free loopback port.
class TEmbeddedSimulator {
public:
    TEmbeddedSimulator();
    ~TEmbeddedSimulator();
    // The port it listens on, or 0 with the reason in `error`.
    int Start(const QString& projectFile, QString* error);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kalmor::cli
