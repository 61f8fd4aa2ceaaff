#pragma once

#include <vector>

#include <QModelIndexList>
#include <QStringList>
#include <QWidget>

class QItemSelection;
class QTreeView;
class QTreeWidget;

namespace kalmor {

class TChannel;
class TModule;
class TNavTreeModel;
class TNavTreeSort;
class TProject;

// The left side of the main window: the navigation tree of the project, the bar of the tree's
// commands and the transfer log. Selection is of one level at a time.
class TNavigationPanel : public QWidget {
    Q_OBJECT
public:
    TNavigationPanel(TProject& project, QWidget* parent);
    ~TNavigationPanel() override;

    TNavTreeModel& Model() const { return *model_; }
    TNavTreeSort& Proxy() const { return *proxy_; }
    QTreeView& Tree() const { return *tree_; }
    // Where the frame lays out the tree's commands.
    QWidget& Bar() const { return *bar_; }

    // Shows the project afresh with its node selected and open.
    void Rebuild();
    void Clear();
    void AddModuleNode(TModule* module, bool select);
    // Selects every node of the module or channel, and only those.
    void SelectNodeOf(const TModule* module);
    void SelectNodeOf(const TChannel* channel);
    // The selected nodes of the tree model, in selection order, one index per row.
    QModelIndexList SelectedNodes() const;
    // The selected module nodes.
    std::vector<TModule*> SelectedModules() const;
    // The channels the selected nodes stand for: a channel node its own, a module node all of
    // its module's.
    std::vector<const TChannel*> SelectedChannels() const;
    // The transfer log's lines.
    void ShowErrors(const QStringList& lines);

signals:
    void SelectionChanged();

private:
    void KeepSelectionOnOneLevel(const QItemSelection& selected);
    void SelectSourceIndex(const QModelIndex& index);

    TNavTreeModel* model_;
    TNavTreeSort* proxy_;
    QTreeView* tree_;
    QWidget* bar_;
    QTreeWidget* errorLog_;
};

}  // namespace kalmor
