#pragma once

#include <functional>

#include <QDialog>

namespace kalmor {

// Tells the user that the bus interface reported a fault (bus off or its buffer full) and goes
// away by itself once the bus is healthy again. Made once and only shown and hidden; it stays
// on top of the other windows without blocking them, and steps aside while a modal window runs
// (which it would cover, and which would keep it from being closed).
class TBusErrorForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpTopic = 590;

    explicit TBusErrorForm(QWidget* parent = nullptr);

    // The interface's state after one of its reports: shown while the bus is off or the
    // buffer full, hidden when both are fine.
    void BusStatus(bool busActive, bool bufferFull);
    // The connection is gone: there is nothing to report until the next interface's report.
    void Reset();
    // Whether a fault is waiting to be seen: shown, or hidden only while a modal window runs.
    bool Pending() const { return pending_; }

    // Close, Esc: hidden until the next fault.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateVisibility();

    bool pending_ = false;
};

}  // namespace kalmor
