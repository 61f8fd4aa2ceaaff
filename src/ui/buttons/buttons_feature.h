#pragma once

namespace kalmor {

class TWorkbench;

// The commands of a selected push button: All On and All Off, and its response time (from a
// menu, or stepped with Alt and the keypad's plus or minus in the tree).
void RegisterButtons(TWorkbench& workbench);

}  // namespace kalmor
