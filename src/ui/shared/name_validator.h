#pragma once

#include <QValidator>

namespace kalmor {

// Text a module can keep as a channel name: Latin-1 characters below FF (its byte ends a name
// in module memory). Every editor of a channel name uses it.
class TChannelNameValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
};

}  // namespace kalmor
