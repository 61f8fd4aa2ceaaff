#pragma once

#include <functional>

#include <QString>

#include "project/history.h"

class QMenu;

namespace kalmor {

// The recent list bound to the "&Reopen" menu: one item per entry, captioned with the full path,
// the menu shown only while the list has entries.
class TMenuHistory : public THistory {
public:
    // The menu is not owned and may be null.
    TMenuHistory(QMenu* menu, TApplicationSettings* settings);

    void UpdateMenu() override;

    // The user picked an entry.
    std::function<void(const QString& path)> OnClick;

private:
    QMenu* menu_;
};

}  // namespace kalmor
