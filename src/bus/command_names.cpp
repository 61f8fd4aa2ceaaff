/*
 * Maps each of the 256 command byte values to a display name. A constant list of code and name
 * pairs is spread once into a 256-slot pointer table, so each lookup is a single index. Codes
 * absent from the list fall back to an "Unknown" text built from the code itself. The list is the
 * only source of names; the constants in the header play no part in the lookup.
 */
#include "bus/command_names.h"

#include <array>

#include "bus/hex.h"

namespace kalmor {
namespace {

// One row of the name list. The name is a string literal, so the table can keep bare pointers to
// it for the life of the program.
struct CommandInfo {
    std::uint8_t code;
    const char* name;
};

// Some names are spelled irregularly on purpose: the monitor has always shown them this way.
constexpr CommandInfo kCommands[] = {
    {0, "kcButtonStatus"},
    {1, "kcSwitchRelayOff"},
    {2, "kcSwitchRelayOn"},
    {3, "kcStartTimer"},
    {4, "kcSwitchBlindOff"},
    {5, "kcBlindUp"},
    {6, "kcBlindDown"},
    {7, "kcSetDimValue"},
    {8, "kcStartDimmerTimer"},
    {9, "kcBusOff"},
    {10, "kcBusActive"},
    {11, "kcBufferFull"},
    {12, "kcBufferReady"},
    {13, "kcStartBlinkTimer"},
    {14, "kcInterfaceStatus"},
    {15, "kcSliderStatus"},
    {16, "kcStopDimming"},
    {17, "kcSetPreviousDimvalue"},
    {96, "kcEnterBootloaderRequest"},
    {97, "kcBootloaderInfo"},
    {98, "kcEnterBootloader"},
    {99, "kcAbortBootloader"},
    {100, "kcExitBootloader"},
    {101, "kcBootloaderStarted"},
    {103, "kcMemBlockStatus"},
    {104, "kcFlashMemConfirm"},
    {105, "kcReadMemoryBlock"},
    {184, "kcVariableDimmerStatus"},
    {185, "kc kcSensorSettings04"},
    {186, "kcSensorConfigRequest"},
    {187, "kcSensorConfigStatus"},
    {188, "kcSensorProgamAvailability"},
    {189, "kcEnergyCounterStatusRequest"},
    {190, "kcEnergyCounterStatus"},
    {191, "kcSetSensorProgramLocation"},
    {192, "kcReadProgramStep"},
    {193, "kcProgramStepInfo"},
    {194, "kcWriteProgramStep"},
    {195, "kcSetAlarmClock"},
    {196, "kcTemperatureControllerStatus"},
    {197, "kcSetSensorZone"},
    {198, "kcSensorSettings03"},
    {199, "kcStatisticsRequest"},
    {200, "kcStatisticsData"},
    {201, "kcReadMemoryBlock"},
    {202, "kcWriteMemoryBlock"},
    {203, "kcMemoryDump"},
    {204, "kcMemoryBlock"},
    {205, "kcLcdPart01"},
    {206, "kcLcdPart02"},
    {207, "kcLcdPart03"},
    {208, "kcLcdPart04"},
    {209, "kcEnableTimerChannels"},
    {210, "kcResetLcdBacklight"},
    {211, "kcResetPushButtonBacklight"},
    {212, "kcSetButtonBacklight"},
    {213, "kcBacklightStatusRequest"},
    {214, "kcBacklightStatus"},
    {215, "kcRealTimeClockStatusRequest"},
    {216, "kcRealtimeClockStatus"},
    {217, "kcErrorCounterRequest"},
    {218, "kcErrorCounter"},
    {219, "kcComfortMode"},
    {220, "kcDayMode"},
    {221, "kcNightMode"},
    {222, "kcSafeMode"},
    {223, "kcCoolingMode"},
    {224, "kcHeatingMode"},
    {225, "kcLockLocalControl"},
    {226, "kcUnlockLocalControl"},
    {227, "kcSetDefaultSleepTime"},
    {228, "kcSetTemp"},
    {229, "kcTemperatureRequest"},
    {230, "kcSensorTemperature"},
    {231, "kcRequestSettings"},
    {232, "kcSensorSettings01"},
    {233, "kcSensorSettings02"},
    {234, "kcTempSensorStatus"},
    {235, "kcIrModuleStatus"},
    {236, "kcBlindStatus"},
    {237, "kcInputSwitchStatus"},
    {238, "kcDimmerStatus"},
    {239, "kcNameRequest"},
    {240, "kcNamePart01"},
    {241, "kcNamePart02"},
    {242, "kcNamePart03"},
    {243, "kcSetLcdBacklight"},
    {244, "kcUpdateLed"},
    {245, "kcClearLed"},
    {246, "kcSetLed"},
    {247, "kcBlinkLedSlow"},
    {248, "kcBlinkLedFast"},
    {249, "kcBlinkLedVeryFast"},
    {250, "kcStatusRequest"},
    {251, "kcRelayStatus"},
    {252, "kcWriteMemory"},
    {253, "kcReadMemory"},
    {254, "kcMemoryData"},
    {255, "kcModuleType"},
};

// Zero-initialised, so every code left out of kCommands stays null and later takes the Unknown
// path.
std::array<const char*, 256> BuildNameTable() {
    std::array<const char*, 256> table{};
    // Rows are written in list order, so if a code were listed twice its last name would be the
    // one kept.
    for (const auto& info : kCommands) table[info.code] = info.name;
    return table;
}

}  // namespace

// Example: 9 finds "kcBusOff", while 18 has no row (the list jumps from 17 to 96), so it gives
// "Unknown " followed by Hex(18, 1).
QString CommandName(std::uint8_t code) {
    // Built on the first call only. A std::uint8_t index is always 0 to 255, so it never leaves
    // the 256 slots.
    static const std::array<const char*, 256> table = BuildNameTable();
    // Latin-1 conversion is enough, since every name in the list is plain ASCII.
    if (table[code] != nullptr) return QString::fromLatin1(table[code]);
    return QStringLiteral("Unknown ") + Hex(code, 1);
}

}  // namespace kalmor
