/*
 * Implements a wrapping layout that holds its items in the order they were added. One routine,
 * Arrange, both places the items when setGeometry runs and measures the height needed for a given
 * width when heightForWidth is asked. Hidden items are skipped, and the size reported is only that
 * of the largest item.
 */
#include "ui/shared/flow_layout.h"

#include <algorithm>

#include <QWidget>

namespace kalmor {

TFlowLayout::TFlowLayout(QWidget* parent, int spacing) : QLayout(parent), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

// Deleting the layout items does not delete the widgets they wrap; those stay with their parent
// widget.
TFlowLayout::~TFlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void TFlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

int TFlowLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* TFlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* TFlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations TFlowLayout::expandingDirections() const {
    return {};
}

bool TFlowLayout::hasHeightForWidth() const {
    return true;
}

int TFlowLayout::heightForWidth(int width) const {
    return Arrange(QRect(0, 0, width, 0), false);
}

// The minimum is the largest item's minimum plus the margins, not the sum of all items, because
// anything wider wraps instead.
QSize TFlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize TFlowLayout::sizeHint() const {
    return minimumSize();
}

void TFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    Arrange(rect, true);
}

int TFlowLayout::Arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;  // a hidden button takes no room
        const QSize size = item->sizeHint();
        // The first item on a line never moves down, even if it is wider than the area. For
        // example, in an area 100 wide with items 40 wide and spacing 2, items go at x 0 and 42,
        // and the third, which would end at 124, starts a new line.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + spacing_;
            lineHeight = 0;
        }
        if (place) item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + spacing_;
        lineHeight = std::max(lineHeight, size.height());
    }
    // y already includes the top margin, so subtracting rect.y and adding the bottom margin gives
    // the full height.
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}

}  // namespace kalmor
