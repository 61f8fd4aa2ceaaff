#include "ui/frame/menu_history.h"

#include <QAction>
#include <QMenu>

#include "ui/shared/plain_text.h"

namespace kalmor {

TMenuHistory::TMenuHistory(QMenu* menu, TApplicationSettings* settings)
    : THistory(settings), menu_(menu) {
    // The base cannot reach this override while it is being built.
    UpdateMenu();
}

void TMenuHistory::UpdateMenu() {
    if (menu_ != nullptr) {
        menu_->clear();
        for (int i = 0; i < Count(); ++i) {
            const QString path = Item(i);
            // Numbered for the keyboard; the path itself shown exactly.
            QAction* item =
                menu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(MenuText(path)));
            // Queued: opening rebuilds this menu, which must not free the item inside its own
            // signal.
            QObject::connect(
                item, &QAction::triggered, menu_,
                [this, path] {
                    if (OnClick) OnClick(path);
                },
                Qt::QueuedConnection);
        }
        menu_->menuAction()->setVisible(Count() > 0);
    }
    THistory::UpdateMenu();
}

}  // namespace kalmor
