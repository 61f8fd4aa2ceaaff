/*
 * Turns each action list into its comma-separated name text and builds the numbered action texts
 * once. ActionTexts splits every list's text at commas and prefixes each name with its code plus
 * one. It keeps the results for all lists in one static array indexed by the enumerator.
 */
#include "model/action_lists.h"

#include <array>

#include "model/helpers.h"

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

const QStringList& ActionTexts(TActionList list) {
    // One slot per list, which holds only while alThermostat is the last enumerator.
    constexpr int kLists = static_cast<int>(TActionList::alThermostat) + 1;
    static const std::array<QStringList, kLists> texts = [] {
        std::array<QStringList, kLists> numbered;
        for (int i = 0; i < kLists; ++i) {
            const QStringList names =
                SplitTrimmed(ActionListTextOf(static_cast<TActionList>(i)), QLatin1Char(','));
            for (qsizetype code = 0; code < names.size(); ++code)
                numbered[size_t(i)].append(QStringLiteral("%1. %2").arg(code + 1).arg(names[code]));
        }
        return numbered;
    }();
    // The index is not range-checked, so list must be one of the enumerators.
    return texts[static_cast<size_t>(list)];
}

}  // namespace kalmor
