#pragma once

#include <QDialog>

namespace kalmor {

// The base of the modal progress windows: the task starts only once the window is on screen, so
// it is painted first and its modal loop keeps running while the task works through events.
class TTaskDialog : public QDialog {
    Q_OBJECT
public:
    explicit TTaskDialog(QWidget* parent = nullptr);
    ~TTaskDialog() override;

    bool Running() const { return running_; }

protected:
    // The task; runs once, from the event loop after the first show.
    virtual void Execute() {}
    // The wait cursor follows this while the window is active.
    void SetRunning(bool running);

    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void RunExecute();
    void UpdateCursor();

    bool running_ = false;
    bool executed_ = false;
    bool cursorSet_ = false;
};

}  // namespace kalmor
