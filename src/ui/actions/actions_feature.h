#pragma once

namespace kalmor {

class TWorkbench;

// The actions overview's commands: delete the selected action, clear the selected nodes'.
void RegisterActions(TWorkbench& workbench);

}  // namespace kalmor
