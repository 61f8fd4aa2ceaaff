#include "model/action_lists.h"

namespace kalmor {

QString ActionListTextOf(TActionList list) {
    switch (list) {
        case TActionList::alNone:
            return {};
        case TActionList::alRelay:
            return QString::fromLatin1(RelayActions);
        case TActionList::alExtendedRelay:
            return QString::fromLatin1(ExtendedRelayActions);
        case TActionList::alBlind:
            return QString::fromLatin1(BlindActions);
        case TActionList::alDimmer:
            return QString::fromLatin1(DimmerActions);
        case TActionList::alLedDimmer:
            return QString::fromLatin1(LedDimmerActions);
        case TActionList::alExtendedDimmer:
            return QString::fromLatin1(ExtendedDimmerActions);
        case TActionList::alThermostat:
            return QString::fromLatin1(ThermostatActions);
    }
    return {};
}

}  // namespace kalmor
