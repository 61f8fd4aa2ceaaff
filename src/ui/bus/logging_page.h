#pragma once

#include <functional>

#include <QWidget>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace kalmor {

class TPacketMonitor;

// The "Logging" page: the packet monitor with its title and the buttons that drive it.
class TLoggingPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHelpTopic = 560;

    explicit TLoggingPage(QWidget* parent = nullptr);

    TPacketMonitor& Monitor() { return *monitor_; }
    // Puts a button into the row after "&Pause" and the buttons added before it (the packet
    // composer's button goes here); the page takes ownership.
    void AddButton(QWidget* button);
    QHBoxLayout* ButtonRow() { return buttons_; }


private:
    void UpdatePauseCaption();

    TPacketMonitor* monitor_;
    QLabel* title_;
    QHBoxLayout* buttons_;
    QPushButton* pause_;
    QPushButton* clear_;
    QPushButton* help_;
    QCheckBox* filter_;
    int added_ = 0;  // buttons added after "&Pause"
};

}  // namespace kalmor
