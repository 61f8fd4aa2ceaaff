#pragma once

#include <QStyledItemDelegate>

namespace kalmor {

// Rows of a fixed height, whatever the font and style would make of them. A cell too narrow for
// its text shows the whole text as its tooltip (unless the model has a tooltip of its own).
class TRowHeightDelegate : public QStyledItemDelegate {
public:
    TRowHeightDelegate(int height, QObject* parent)
        : QStyledItemDelegate(parent), height_(height) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    // Whether the cell drawn with this option cuts its text.
    bool TextCut(QStyleOptionViewItem option, const QModelIndex& index) const;

    int height_;
};

}  // namespace kalmor
