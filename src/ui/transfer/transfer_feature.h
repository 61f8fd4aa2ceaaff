#pragma once

namespace kalmor {

class TWorkbench;

// Carrying the project to and from the modules: scanning the bus, quick read and write of one
// module, synchronising, and auto-write (changes written as they are made while connected).
void RegisterTransfer(TWorkbench& workbench);

}  // namespace kalmor
