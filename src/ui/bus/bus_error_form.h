#pragma once

#include <functional>

#include <QDialog>

namespace kalmor {

// Tells the user that the bus interface reported a fault (bus off or its buffer full) and goes
// away by itself once the bus is healthy again. Made once and only shown and hidden; it stays
// on top of the other windows without blocking them.
class TBusErrorForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpTopic = 590;

    explicit TBusErrorForm(QWidget* parent = nullptr);

    // The interface's state after one of its reports: shown while the bus is off or the
    // buffer full, hidden when both are fine.
    void BusStatus(bool busActive, bool bufferFull);

};

}  // namespace kalmor
