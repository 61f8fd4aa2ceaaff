#pragma once

#include <functional>

#include <QStringList>
#include <QWidget>

class QListWidget;

namespace kalmor {

// The page shown while no project is open: the recent projects and two ways into the help.
class TWelcomePage : public QWidget {
    Q_OBJECT
public:
    explicit TWelcomePage(QWidget* parent = nullptr);

    void SetRecent(const QStringList& paths);
    QListWidget* RecentList() const { return recent_; }

    // "&Open" or a double click on an entry.
    std::function<void(const QString& path)> OnOpenRecent;
    // A help button: the topic to show.
    std::function<void(int topic)> OnHelp;

private:
    void OpenSelected();
    QWidget* MakeHelpGroup(const QString& title, const QString& text, const QString& button,
                           int topic);

    QListWidget* recent_;
};

}  // namespace kalmor
