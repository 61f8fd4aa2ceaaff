#include "cli/embedded_simulator.h"

namespace kalmor::cli {

// TEMPORARY until the virtual installation lands on this branch.
struct TEmbeddedSimulator::Impl {};

TEmbeddedSimulator::TEmbeddedSimulator() = default;
TEmbeddedSimulator::~TEmbeddedSimulator() = default;

int TEmbeddedSimulator::Start(const QString&, QString* error) {
    *error = "not yet";
    return 0;
}

}  // namespace kalmor::cli
