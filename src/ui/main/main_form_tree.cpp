// The commands that work on the navigation tree itself.
#include <QSortFilterProxyModel>
#include <QTreeView>

#include "ui/main/commands.h"
#include "ui/main/main_form.h"
#include "ui/main/nav_tree_model.h"

namespace kalmor {

void TMainForm::RegisterTreeCommands() {
    commands_->Register(
        {"actExpandAll", "&Expand All", {}, {}, {}, [this] { tree_->expandAll(); }});
    // The project node stays open: its modules are what the tree is for.
    commands_->Register({"actCollapseAll", "&Collapse All", {}, {}, {}, [this] {
                             tree_->collapseAll();
                             tree_->expand(treeProxy_->mapFromSource(treeModel_->ProjectIndex()));
                         }});
}

}  // namespace kalmor
