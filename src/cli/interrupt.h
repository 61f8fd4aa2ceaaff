#pragma once

namespace kalmor::cli {

// Turns SIGINT (Ctrl+C) into a flag the program checks between steps, and wakes the event loop
// so a wait notices it at once. Install once, after the application object exists.
void InstallInterruptHandler();
bool Interrupted();

}  // namespace kalmor::cli
