#include "ui/actions/actions_page.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "project/application_settings.h"
#include "ui/actions/actions_overview.h"
#include "ui/frame/application.h"
#include "ui/shared/row_height_delegate.h"

namespace kalmor {

namespace {

constexpr int kRowHeight = 24;

}  // namespace

TActionsPage::TActionsPage(TProject& project, TApplicationSettings& settings, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      model_(new TActionsOverviewModel(project, this)),
      view_(new QTreeView(this)),
      bar_(new QToolBar(this)) {
    setObjectName(QStringLiteral("tabActions"));
    view_->setObjectName(QStringLiteral("VTA"));
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setItemDelegate(new TRowHeightDelegate(kRowHeight, view_));
    view_->setUniformRowHeights(true);
    for (int column = 0; column < int(kColumnWidths.size()); ++column) {
        const int width = settings_.ColumnWidth(column, kColumnWidths[size_t(column)]);
        view_->setColumnWidth(column, width);
        savedWidths_[size_t(column)] = width;
    }
    // Dragging a column edge resizes it pixel by pixel; the width is kept when the mouse lets go.
    QHeaderView* header = view_->header();
    header->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this, [this, header](int column, int, int) {
        const bool stretched = header->stretchLastSection() && column == header->count() - 1;
        if (headerPressed_ && !stretched) userResized_.insert(column);
    });
    // A group row's text runs over both columns: cut at the first, it would lose its end.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        for (int row = 0; row < model_->rowCount(); ++row)
            view_->setFirstColumnSpanned(row, QModelIndex(), true);
    });
    bar_->setObjectName(QStringLiteral("tbActions"));
    bar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_);
    layout->addWidget(bar_);
}

TActionsPage::~TActionsPage() {
    // The view lets go of the model before either goes; emptied first, so the view's opened
    // rows are dropped at once rather than one by one.
    model_->Clear();
    view_->setModel(nullptr);
}

void TActionsPage::Show(const std::vector<const TChannel*>& channels) {
    model_->Show(channels);
    view_->expandAll();
}

void TActionsPage::Clear() {
    model_->Clear();
}

TChannelAction* TActionsPage::SelectedAction() const {
    const QModelIndexList rows = view_->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : model_->ActionOf(rows.constFirst());
}

void TActionsPage::SaveColumnWidths() {
    // A store that cannot be written is told once by the settings themselves.
    for (const int column : userResized_) {
        if (column >= int(savedWidths_.size())) continue;
        const int width = view_->columnWidth(column);
        if (width == savedWidths_[size_t(column)]) continue;
        savedWidths_[size_t(column)] = width;
        settings_.SetColumnWidth(column, width);
    }
    userResized_.clear();
}

bool TActionsPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_->header()->viewport()) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) headerPressed_ = true;
    if (event->type() == QEvent::MouseButtonRelease) {
        headerPressed_ = false;
        // The header finishes its resize after this event.
        QMetaObject::invokeMethod(
            this, [this] { RunCommand([this] { SaveColumnWidths(); }); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kalmor
