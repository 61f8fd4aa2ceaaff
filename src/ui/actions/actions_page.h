#pragma once

#include <array>
#include <set>
#include <vector>

#include <QWidget>

class QToolBar;
class QTreeView;

namespace kalmor {

class TActionsOverviewModel;
class TApplicationSettings;
class TChannel;
class TChannelAction;
class TProject;

// The workspace's "Actions" page: the overview of the selected nodes' actions and the bar of
// its commands. The column widths the user drags are kept in the settings.
class TActionsPage : public QWidget {
    Q_OBJECT
public:
    TActionsPage(TProject& project, TApplicationSettings& settings, QWidget* parent);
    ~TActionsPage() override;

    TActionsOverviewModel& Model() const { return *model_; }
    QTreeView& View() const { return *view_; }
    QToolBar& Bar() const { return *bar_; }

    // Shows the actions of the channels, every group opened.
    void Show(const std::vector<const TChannel*>& channels);
    void Clear();
    // The action of the selected row; null for none or a group row.
    TChannelAction* SelectedAction() const;
    // Stores the widths of the columns the user resized since they were last stored.
    void SaveColumnWidths();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr std::array<int, 2> kColumnWidths = {220, 191};

    TApplicationSettings& settings_;
    TActionsOverviewModel* model_;
    QTreeView* view_;
    QToolBar* bar_;
    std::array<int, 2> savedWidths_{};
    // Columns resized by a drag on the header; a width that follows the window (the last
    // column stretches) is not the user's choice and stays unstored.
    std::set<int> userResized_;
    bool headerPressed_ = false;
};

}  // namespace kalmor
