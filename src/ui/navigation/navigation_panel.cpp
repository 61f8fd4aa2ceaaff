/*
 * Builds the project side of the main window: a sortable tree that shows the navigation model
 * through a sort proxy, a wrapping bar for the tree's commands, and a transfer log below a
 * splitter. Indexes coming from the view belong to the proxy and are mapped back to the model
 * before the model is asked about them, while model indexes are mapped forward before the view
 * uses them. Each selection change passes through KeepSelectionOnOneLevel before SelectionChanged
 * goes out, and the selection readers turn the view's per-cell selection into one model index per
 * row.
 */
#include "ui/navigation/navigation_panel.h"

#include <algorithm>

#include <QItemSelectionModel>
#include <QLabel>
#include <QSplitter>
#include <QStyle>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "model/channel.h"
#include "model/module.h"
#include "ui/navigation/nav_tree_editor.h"
#include "ui/navigation/nav_tree_model.h"
#include "ui/shared/flow_layout.h"

namespace kalmor {

namespace {

// The address column has room for its warning picture beside "CH10".
constexpr int kTreeColumnWidths[TNavTreeModel::kColumns] = {202, 64, 70, 44, 44};

}  // namespace

TNavigationPanel::TNavigationPanel(TProject& project, QWidget* parent)
    : QWidget(parent),
      model_(new TNavTreeModel(&project, this)),
      proxy_(new TNavTreeSort),
      tree_(new QTreeView(this)),
      bar_(new QWidget(this)),
      errorLog_(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("pnlProject"));
    proxy_->setParent(this);
    proxy_->setSourceModel(model_);
    auto* caption = new QLabel(QStringLiteral("Project Navigation"), this);
    caption->setObjectName(QStringLiteral("lblProjectNavigation"));

    tree_->setObjectName(QStringLiteral("VT"));
    // The view works on the proxy, so sorting reorders rows only in the view and leaves the
    // model's own order alone.
    tree_->setModel(proxy_);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setUniformRowHeights(true);
    tree_->setSortingEnabled(true);
    tree_->sortByColumn(TNavTreeModel::kAddrColumn, Qt::AscendingOrder);
    // A zero in the width table leaves that column at the view's default width.
    for (int column = 0; column < TNavTreeModel::kColumns; ++column)
        if (kTreeColumnWidths[column] > 0) tree_->setColumnWidth(column, kTreeColumnWidths[column]);
    // Every column gets the name delegate's row height, which keeps rows uniform as
    // setUniformRowHeights expects; the name column's own delegate, set next, takes precedence
    // there.
    tree_->setItemDelegate(new TRowHeightDelegate(TNavNameDelegate::kRowHeight, tree_));
    tree_->setItemDelegateForColumn(TNavTreeModel::kNameColumn, new TNavNameDelegate(tree_));
    // Editing starts on a click on an already selected row or on the edit key, not on a double
    // click, which the navigation feature uses for the action editor.
    tree_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                // Narrowing the selection calls select again, which comes back through this
                // handler; that second pass finds a single level and returns, so one change can
                // emit SelectionChanged twice.
                KeepSelectionOnOneLevel(selected);
                emit SelectionChanged();
            });
    // A reset drops the selection without a word; what was selected may be freed next.
    connect(proxy_, &QAbstractItemModel::modelReset, this, [this] { emit SelectionChanged(); });

    // The tree's commands wrap onto a second line in a narrow panel.
    bar_->setObjectName(QStringLiteral("tbProject"));
    // The layout installs itself on bar_, which owns it, so no pointer to it is kept.
    new TFlowLayout(bar_);

    errorLog_->setObjectName(QStringLiteral("lstErrorLog"));
    errorLog_->setHeaderLabels({QStringLiteral("Transfer log")});
    errorLog_->setRootIsDecorated(false);

    auto* split = new QSplitter(Qt::Vertical, this);
    auto* upper = new QWidget(split);
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->addWidget(caption);
    upperLayout->addWidget(tree_, 1);
    upperLayout->addWidget(bar_);
    split->addWidget(upper);
    split->addWidget(errorLog_);
    // The tree's half gets three parts of any spare height for each part the log gets.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);
}

TNavigationPanel::~TNavigationPanel() {
    // The view lets go of the models before they go.
    tree_->setModel(nullptr);
}

void TNavigationPanel::Rebuild() {
    // Indexes from before the rebuild are stale, so the project index is fetched and mapped only
    // after the model has rebuilt.
    model_->Rebuild();
    const QModelIndex root = proxy_->mapFromSource(model_->ProjectIndex());
    tree_->expand(root);
    tree_->selectionModel()->select(
        root, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tree_->setCurrentIndex(root);
    tree_->scrollTo(root);
}

void TNavigationPanel::Clear() {
    model_->Clear();
    errorLog_->clear();
}

void TNavigationPanel::AddModuleNode(TModule* module, bool select) {
    const QModelIndex node = proxy_->mapFromSource(model_->IndexOf(module));
    // A module the model does not show maps to an invalid index, and the call then does nothing.
    if (!node.isValid()) return;
    if (select) {
        tree_->selectionModel()->select(
            node, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // NoUpdate moves the current row without touching the selection just made.
        tree_->selectionModel()->setCurrentIndex(node, QItemSelectionModel::NoUpdate);
    }
    tree_->scrollTo(node);
}

void TNavigationPanel::SelectSourceIndex(const QModelIndex& index) {
    const QModelIndex node = proxy_->mapFromSource(index);
    if (!node.isValid()) return;
    // Select adds to the existing selection; the SelectNodeOf overloads clear it first, so that
    // only one node ends up selected.
    tree_->selectionModel()->select(node, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    tree_->scrollTo(node);
}

void TNavigationPanel::SelectNodeOf(const TModule* module) {
    tree_->selectionModel()->clearSelection();
    SelectSourceIndex(model_->IndexOf(module));
}

void TNavigationPanel::SelectNodeOf(const TChannel* channel) {
    tree_->selectionModel()->clearSelection();
    SelectSourceIndex(model_->IndexOf(channel));
}

QModelIndexList TNavigationPanel::SelectedNodes() const {
    QModelIndexList nodes;
    // selectedIndexes holds one entry per selected cell, so a row appears once per column; taking
    // column 0 and skipping repeats leaves one model index per row.
    for (const QModelIndex& cell : tree_->selectionModel()->selectedIndexes()) {
        const QModelIndex node = proxy_->mapToSource(cell.siblingAtColumn(0));
        if (!nodes.contains(node)) nodes << node;
    }
    return nodes;
}

std::vector<TModule*> TNavigationPanel::SelectedModules() const {
    std::vector<TModule*> modules;
    for (const QModelIndex& node : SelectedNodes()) {
        if (model_->KindOf(node) == TRowKind::rkModule) modules.push_back(model_->ModuleOf(node));
    }
    return modules;
}

std::vector<const TChannel*> TNavigationPanel::SelectedChannels() const {
    std::vector<const TChannel*> channels;
    for (const QModelIndex& node : SelectedNodes()) {
        // A channel node gives its own channel, and a module node gives every channel of its
        // module. While the selection holds a single level, no channel can come both from its own
        // node and from its module's node.
        if (const TChannel* channel = model_->ChannelOf(node)) {
            channels.push_back(channel);
        } else if (const TModule* module = model_->ModuleOf(node)) {
            for (const auto& item : module->Channels()) channels.push_back(item.get());
        }
    }
    return channels;
}

void TNavigationPanel::ShowErrors(const QStringList& lines) {
    // Each call replaces everything already in the log.
    errorLog_->clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    QList<QTreeWidgetItem*> items;
    for (const QString& line : lines) {
        auto* item = new QTreeWidgetItem(QStringList{line});
        item->setIcon(0, icon);
        items << item;
    }
    errorLog_->addTopLevelItems(items);
}

// Nodes of one level only: a node of another level starts a new selection.
void TNavigationPanel::KeepSelectionOnOneLevel(const QItemSelection& selected) {
    // A change that only deselects adds nothing, so it cannot mix levels.
    if (selected.isEmpty()) return;
    const auto kind = [this](const QModelIndex& node) {
        return model_->KindOf(proxy_->mapToSource(node));
    };
    // The kept level is the one of the first newly selected cell. For example, if two modules are
    // selected and a channel is Ctrl-clicked, the rows then mix modules and a channel, so only the
    // channel stays.
    const TRowKind level = kind(selected.indexes().constFirst());
    const QModelIndexList rows = tree_->selectionModel()->selectedRows();
    if (std::all_of(rows.begin(), rows.end(),
                    [&](const QModelIndex& n) { return kind(n) == level; }))
        return;
    QItemSelection kept;
    for (const QModelIndex& node : selected.indexes())
        if (kind(node) == level) kept.select(node, node);
    // ClearAndSelect replaces the whole selection with the kept rows.
    tree_->selectionModel()->select(
        kept, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

}  // namespace kalmor
