#pragma once

#include <QStyledItemDelegate>

namespace kalmor {

// Rows of a fixed height, whatever the font and style would make of them.
class TRowHeightDelegate : public QStyledItemDelegate {
public:
    TRowHeightDelegate(int height, QObject* parent)
        : QStyledItemDelegate(parent), height_(height) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

private:
    int height_;
};

}  // namespace kalmor
