#pragma once

#include <cstdint>
#include <vector>

#include "model/module_type.h"

namespace kalmor {

// How the simulator plays a model: the families differ in their module-type reply, their status
// packet and the commands they obey.
enum class TSimFamily {
    sfButtons,        // first-generation push buttons and inputs
    sfButtonsV2,      // second-generation push buttons (dynamic address)
    sfTimerPanel,     // push buttons with LCD and week timer
    sfRelays,         // first-generation relays with local buttons
    sfRelaysV2,       // programmable relays (dynamic address)
    sfBlinds,         // blind controllers, two status bits per blind
    sfInfrared,       // infrared receiver
    sfDimmer,         // dimmers reporting with the dimmer status
    sfAnalogOut,      // 0-10 V outputs reporting with the variable dimmer status
    sfTempSensor,     // thermostat
    sfTempController  // week programs for thermostats
};

enum class TSimChannelKind { ckButton, ckRelay, ckDimmer, ckBlind, ckSensor, ckController };

// One channel of a model, in the order the tool lists the module's channels.
struct TSimChannel {
    TSimChannelKind kind;
    std::uint8_t mask;
};

// Where the module-type reply carries what the tool reads from it. Positions are data-byte
// indices (the command is byte 0); -1: the model does not send it. Every other byte is 0.
struct TSimReplyLayout {
    int size;      // data bytes, command included
    int serialAt;  // serial high byte, low byte behind it
    int buildAt;   // build high byte, low byte behind it
    int zoneAt;    // the thermostat's zone byte
};

struct TSimModel {
    TModuleType type;
    TSimFamily family;
    TSimReplyLayout reply;
    std::vector<TSimChannel> channels;
};

// The model the simulator plays for a type; null for a type it cannot play (no module class).
const TSimModel* FindSimModel(TModuleType type);

// Every type the simulator plays, in ordinal order.
std::vector<TModuleType> SimPlayableTypes();

// The memory address of a thermostat setting that the set-temperature command sends as kind;
// -1 for a kind the thermostat does not store.
int SensorSettingAddress(int kind);

}  // namespace kalmor
