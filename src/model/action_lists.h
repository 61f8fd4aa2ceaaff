#pragma once

#include <QString>
#include <QStringList>

namespace kalmor {

// Which name list an output channel's actions come from. Module tables store an index into the
// comma-separated text, so the names below must never be reordered; ActionText fills each "%d"
// from the action's parameters.
enum class TActionList {
    alNone,
    alRelay,
    alExtendedRelay,
    alBlind,
    alDimmer,
    alLedDimmer,
    alExtendedDimmer,
    alThermostat
};

inline constexpr char RelayActions[] =
    "Off,On,Toggle,Rotary switch mode,Toggle timer 1,Toggle timer 2,Start timer 1,Start timer 2";

inline constexpr char ExtendedRelayActions[] =
    "Momentary,Off,Off with timers disabled,Off with timers disabled at short press,"
    "Off with timers disabled at long press,On,On with timers disabled,"
    "On with timers disabled at short press,On with timers disabled at long press,Toggle,"
    "Toggle with timers disabled,Toggle with timers disabled at short press,"
    "Toggle with timers disabled at long press,Start/stop timer,Restartable timer,"
    "Non-retriggerable timer,Trigger-on-release timer,On at press delayed off at release,"
    "Delayed off only when relay is on,Start/stop delayed on,Restartable delayed on,"
    "Non-restartable delayed on,Start/stop interval timer,Restartable interval timer,"
    "Non-restartable interval timer,Forced off when closed,Forced off when opened,Forced off,"
    "Toggle forced off,Cancel forced off,Forced on when closed,Forced on when opened,Forced on,"
    "Toggle forced on,Cancel forced on,Inhibit when closed,Inhibit when opened,Inhibit,"
    "Toggle inhibit,Cancel inhibit";

inline constexpr char BlindActions[] =
    "Roll up,Roll up immediately,Roll down,Roll down immediately,Roll up/down";

inline constexpr char DimmerActions[] =
    "Off,On,Toggle,Rotary switch dimmode,Slider,Dim up (turn on),Dim down (turn off),"
    "Dim to %d percent";

inline constexpr char LedDimmerActions[] =
    "Off,On,Toggle,Rotary switch dimmode,Slider,Dim up (turn on),Dim down (turn off),"
    "Dim to %d percent over %ds";

inline constexpr char ExtendedDimmerActions[] =
    "Momentary,Off,Off with timers disabled,Off with timers disabled at short press,"
    "Off with timers disabled at long press,Slow off,On,On with timers disabled,"
    "On with timers disabled at short press,On with timers disabled at long press,Slow on,Toggle,"
    "Toggle with timers disabled,Toggle with timers disabled at short press,"
    "Toggle with timers disabled at long press,Slow on/off,Start/stop timer,"
    "Start/stop timer with slow on/off,Restartable timer,Restartable timer with slow on/off,"
    "Non restartable timer,Non restartable timer with slow on/off,"
    "Slow on at press; slow off at release,Dim up,Dim up at long press; on at short press,"
    "Dim up at long press; memory at short press,Dim down,"
    "Dim down at long press; off at short press,Dim,Dim at long press; on or off at short press,"
    "Dim at long press; memory or off at short press,Atmospheric dimvalue,Slider dimmer,"
    "Multi step dimmer,Forced off when closed,Forced off when opened,Forced off,"
    "Toggle forced off,Cancel forced off,Forced on at closed switch,Forced on at opened switch,"
    "Forced on,Toggle forced on,Cancel Forced on,Inhibit when closed,Inhibit when opened,Inhibit,"
    "Toggle inhibit,Cancel inhibit";

inline constexpr char ThermostatActions[] =
    "Set to comfort mode,Set to day mode,Set to night mode,Set to safe mode,Switch to heating,"
    "Switch to cooling,Lock local control,Unlock local control,Disable when closed,"
    "Disable when open";

// The comma-separated text of a list; empty for alNone.
QString ActionListTextOf(TActionList list);

// The texts of a list's actions, "n. name" by code (n = code + 1), made once for the whole
// program: texts of actions are asked for by the thousand. A name's "%d"s are left for
// ActionText to fill.
const QStringList& ActionTexts(TActionList list);

}  // namespace kalmor
