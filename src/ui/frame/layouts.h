#pragma once

#include <vector>

#include <QStringList>
#include <QStyle>

#include "ui/frame/commands.h"

namespace kalmor {

// Where the main window shows its commands: the menus, the pop-up menus of the tree, and the
// three bars. Layouts name commands by their action names; a feature's command appears in its
// places once the feature registers it.
const std::vector<TMenuLayout>& MenuLayouts();
// The menus of the menu bar, in order.
QStringList MainMenus();
QStringList MainBarLayout();
// The buttons under the tree.
QStringList ProjectBarLayout();
// The buttons under the actions overview.
QStringList ActionsBarLayout();

// Names the layouts hold for commands no feature registers yet. Every other name in a layout is
// registered: a name on neither list is a typo.
QStringList CommandsToCome();

// Pictures of the commands on the tool bars, from the platform's own set.
struct TCommandIcon {
    const char* command;
    QStyle::StandardPixmap picture;
};
const std::vector<TCommandIcon>& CommandIcons();

}  // namespace kalmor
