/*
 * Builds the list of feature registration functions once, in a function-local static; the list's
 * order is the order of registration.
 */
#include "ui/frame/features.h"

#include "ui/actions/actions_feature.h"
#include "ui/bus/bus_feature.h"
#include "ui/buttons/buttons_feature.h"
#include "ui/navigation/navigation_feature.h"
#include "ui/transfer/transfer_feature.h"

namespace kalmor {

const std::vector<TFeatureRegistration>& Features() {
    static const std::vector<TFeatureRegistration> features = {
        RegisterBus, RegisterTransfer, RegisterNavigation, RegisterActions, RegisterButtons,
    };
    return features;
}

}  // namespace kalmor
