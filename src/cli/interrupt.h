#pragma once

namespace kalmor::cli {

// Turns SIGINT (Ctrl+C) and SIGTERM into a flag the program checks between steps, and wakes the
// event loop so a wait notices it at once. Install once, after the application object exists.
void InstallInterruptHandler();
bool Interrupted();
// The exit status of a command the signal cut short: 128 plus its number (130 for SIGINT, 143
// for SIGTERM).
int InterruptedExitCode();

}  // namespace kalmor::cli
