/*
 * Accepts a channel name only when every character is below 0xFF, so an empty name passes;
 * anything else is Invalid.
 */
#include "ui/shared/name_validator.h"

#include <algorithm>

namespace kalmor {

QValidator::State TChannelNameValidator::validate(QString& input, int&) const {
    const bool storable =
        std::all_of(input.begin(), input.end(), [](QChar c) { return c.unicode() < 0xFF; });
    return storable ? Acceptable : Invalid;
}

}  // namespace kalmor
