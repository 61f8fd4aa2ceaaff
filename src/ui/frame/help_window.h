#pragma once

#include <QDialog>

class QTextBrowser;

namespace kalmor {

// The help viewer: one topic at a time from the program's resources, by topic number.
class THelpWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIndexTopic = 10;
    static constexpr int kNewProjectTopic = 80;
    static constexpr int kShortcutKeysTopic = 630;

    explicit THelpWindow(QWidget* parent = nullptr);

    // Shows the window with the topic; a topic that does not exist shows the index.
    void ShowTopic(int topic);
    // The topic on show.
    int CurrentTopic() const { return topic_; }
    static bool TopicExists(int topic);

private:
    QTextBrowser* browser_;
    int topic_ = kIndexTopic;
};

}  // namespace kalmor
