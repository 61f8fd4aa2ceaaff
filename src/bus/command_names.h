/*
 * Gives names to the command bytes the tool uses in its own code, and declares the lookup that
 * turns any byte into a display text. The constants are written in hex, while the name list behind
 * CommandName uses decimal: kBusOff 0x09 is row 9 there, and kModuleType 0xFF is row 255. A
 * constant here and its display name are only linked by that numeric value.
 */
#pragma once

#include <cstdint>

#include <QString>

namespace kalmor {

// Command codes the tool itself sends or reacts to; the display names cover all 256 codes.
namespace cmd {
inline constexpr std::uint8_t kButtonStatus = 0x00;
inline constexpr std::uint8_t kSwitchRelayOff = 0x01;
inline constexpr std::uint8_t kSwitchRelayOn = 0x02;
inline constexpr std::uint8_t kSwitchBlindOff = 0x04;
inline constexpr std::uint8_t kBlindUp = 0x05;
inline constexpr std::uint8_t kBlindDown = 0x06;
inline constexpr std::uint8_t kSetDimValue = 0x07;
// kBusOff through kBufferReady are the interface's state reports. TAbstractBus::DoReceive turns
// them into BusActive() and BufferReady(); 0x0B and 0x0C are rows 11 and 12 in the name list.
inline constexpr std::uint8_t kBusOff = 0x09;
inline constexpr std::uint8_t kBusActive = 0x0A;
inline constexpr std::uint8_t kBufferFull = 0x0B;
inline constexpr std::uint8_t kBufferReady = 0x0C;
// Sent by TAbstractBus::RequestInterfaceStatus on every connect, as the single data byte of a
// high-priority packet to address 0.
inline constexpr std::uint8_t kInterfaceStatus = 0x0E;
// 0x60 to 0x65 are rows 96 to 101 in the name list.
inline constexpr std::uint8_t kEnterBootloaderRequest = 0x60;
inline constexpr std::uint8_t kBootloaderInfo = 0x61;
inline constexpr std::uint8_t kEnterBootloader = 0x62;
inline constexpr std::uint8_t kExitBootloader = 0x64;
inline constexpr std::uint8_t kBootloaderStarted = 0x65;
inline constexpr std::uint8_t kSetAddress = 0x6A;
inline constexpr std::uint8_t kVariableDimmerStatus = 0xB8;
inline constexpr std::uint8_t kSetSensorZone = 0xC5;
inline constexpr std::uint8_t kReadMemoryBlock = 0xC9;
inline constexpr std::uint8_t kWriteMemoryBlock = 0xCA;
inline constexpr std::uint8_t kMemoryDump = 0xCB;
inline constexpr std::uint8_t kMemoryBlock = 0xCC;
inline constexpr std::uint8_t kSetButtonBacklight = 0xD4;
inline constexpr std::uint8_t kRealtimeClockStatus = 0xD8;
inline constexpr std::uint8_t kComfortMode = 0xDB;
inline constexpr std::uint8_t kDayMode = 0xDC;
inline constexpr std::uint8_t kNightMode = 0xDD;
inline constexpr std::uint8_t kSafeMode = 0xDE;
inline constexpr std::uint8_t kCoolingMode = 0xDF;
inline constexpr std::uint8_t kHeatingMode = 0xE0;
inline constexpr std::uint8_t kLockLocalControl = 0xE1;
inline constexpr std::uint8_t kUnlockLocalControl = 0xE2;
inline constexpr std::uint8_t kSetTemp = 0xE4;
inline constexpr std::uint8_t kTemperatureRequest = 0xE5;
inline constexpr std::uint8_t kSensorTemperature = 0xE6;
inline constexpr std::uint8_t kTempSensorStatus = 0xEA;
inline constexpr std::uint8_t kIrModuleStatus = 0xEB;
inline constexpr std::uint8_t kBlindStatus = 0xEC;
inline constexpr std::uint8_t kInputSwitchStatus = 0xED;
inline constexpr std::uint8_t kDimmerStatus = 0xEE;
inline constexpr std::uint8_t kSetLcdBacklight = 0xF3;
inline constexpr std::uint8_t kClearLed = 0xF5;
inline constexpr std::uint8_t kBlinkLedVeryFast = 0xF9;
inline constexpr std::uint8_t kStatusRequest = 0xFA;
inline constexpr std::uint8_t kRelayStatus = 0xFB;
inline constexpr std::uint8_t kWriteMemory = 0xFC;
inline constexpr std::uint8_t kReadMemory = 0xFD;
inline constexpr std::uint8_t kMemoryData = 0xFE;
inline constexpr std::uint8_t kModuleType = 0xFF;
}  // namespace cmd

// Display name of a command code; "Unknown %X" for codes without a name.
QString CommandName(std::uint8_t code);

}  // namespace kalmor
