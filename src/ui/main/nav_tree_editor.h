#pragma once

#include <QValidator>

#include "ui/main/row_height_delegate.h"

namespace kalmor {

// Text a module can keep as a channel name: Latin-1 characters below FF (its byte ends a name
// in module memory).
class TChannelNameValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
};

// The in-place editor of the tree's "Name" column: a channel's name takes at most the characters
// its module stores and only those it can store; a module's caption is free text.
class TNavNameDelegate : public TRowHeightDelegate {
public:
    static constexpr int kRowHeight = 18;
    explicit TNavNameDelegate(QObject* parent) : TRowHeightDelegate(kRowHeight, parent) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};

}  // namespace kalmor
