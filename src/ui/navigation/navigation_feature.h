#pragma once

namespace kalmor {

class TWorkbench;

// The navigation tree's own commands: rename, remove modules, factory defaults, expand and
// collapse, the pop-up menus, and copying a button's actions by dropping it on another.
void RegisterNavigation(TWorkbench& workbench);

}  // namespace kalmor
