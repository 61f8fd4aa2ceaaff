#pragma once

#include "ui/shared/row_height_delegate.h"

namespace kalmor {

// The in-place editor of the tree's "Name" column: a channel's name takes at most the characters
// its module stores and only those it can store; a module's caption is free text.
class TNavNameDelegate : public TRowHeightDelegate {
public:
    static constexpr int kRowHeight = 18;
    explicit TNavNameDelegate(QObject* parent) : TRowHeightDelegate(kRowHeight, parent) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};

}  // namespace kalmor
