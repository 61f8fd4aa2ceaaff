#pragma once

#include <cstdint>

#include "model/kalmor.h"
#include "model/scan_watch.h"
#include "ui/transfer/task_dialog.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace kalmor {

// Asks every address of a range which module sits there, shows which address is being asked,
// and stays until the answers to the last requests had their time to arrive. The project's own
// scan handlers are left alone: the window listens beside the other listeners.
class TScanProgressDialog : public TTaskDialog {
    Q_OBJECT
public:
    TScanProgressDialog(TKalmor& project, QWidget* parent = nullptr);
    ~TScanProgressDialog() override;

    void SetFirst(std::uint8_t first) { first_ = first; }
    void SetLast(std::uint8_t last) { last_ = last; }
    std::uint8_t First() const { return first_; }
    std::uint8_t Last() const { return last_; }

    QString MessageText() const;
    // The waiting timer's tick, public so tests drive time.
    void GraceTick() { watch_.Tick(); }
    const TScanWatch& Watch() const { return watch_; }

protected:
    void Execute() override;
    void reject() override;

private:
    void ScanProgress(int address);
    void AllWritten();
    void ScanOver();
    void Stop();

    TKalmor& project_;
    std::uint8_t first_ = 0x00;
    std::uint8_t last_ = 0xFF;
    TKalmorLink link_;
    TScanWatch watch_;
    QLabel* picture_ = nullptr;
    QLabel* message_ = nullptr;
    QProgressBar* gauge_ = nullptr;
    QPushButton* stop_ = nullptr;
};

}  // namespace kalmor
