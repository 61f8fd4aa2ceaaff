/*
 * Builds the in-place name editor for the navigation tree, limiting channel names in length and in
 * characters while module captions stay free text.
 */
#include "ui/navigation/nav_tree_editor.h"

#include <QLineEdit>
#include <QSortFilterProxyModel>

#include "model/channel.h"
#include "ui/navigation/nav_tree_model.h"
#include "ui/shared/name_validator.h"

namespace kalmor {

QWidget* TNavNameDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto* line = qobject_cast<QLineEdit*>(editor);
    const auto* proxy = qobject_cast<const QSortFilterProxyModel*>(index.model());
    const auto* tree =
        qobject_cast<const TNavTreeModel*>(proxy != nullptr ? proxy->sourceModel() : nullptr);
    // The tree model is reached through the sort proxy; any other model, or an editor that is not
    // a line edit, gets the default editor unchanged.
    if (line == nullptr || tree == nullptr) return editor;
    if (tree->ChannelOf(proxy->mapToSource(index)) != nullptr) {
        line->setMaxLength(TChannel::kMaxNameLength);
        line->setValidator(new TChannelNameValidator(line));
    }
    return editor;
}

}  // namespace kalmor
