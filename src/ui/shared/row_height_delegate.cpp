/*
 * Shows a cell's full display text as its tooltip when the model gives none and the text is wider
 * than the style's text area; otherwise any tooltip shown is hidden.
 */
#include "ui/shared/row_height_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

namespace kalmor {

// The option comes by copy so initStyleOption can fill in text and font without touching the
// caller's.
bool TRowHeightDelegate::TextCut(QStyleOptionViewItem option, const QModelIndex& index) const {
    initStyleOption(&option, index);
    if (option.text.isEmpty()) return false;
    const QWidget* widget = option.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // The style draws the text inside its text rectangle, less a margin on either side.
    const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget);
    // With a focus-frame metric of 3, the margin is 4 per side, so a 100-pixel rectangle leaves 92
    // pixels for text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    return option.fontMetrics.horizontalAdvance(option.text) > room.width() - 2 * margin;
}

bool TRowHeightDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip ||
        !index.isValid() || index.data(Qt::ToolTipRole).isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // The text fits: a tooltip left from another cell is hidden, and false tells the view the
    // event was not handled.
    if (!TextCut(option, index)) {
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view,
                       option.rect);
    return true;
}

}  // namespace kalmor
