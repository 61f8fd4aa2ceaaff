#pragma once

#include <cstdint>

namespace kalmor {

// A thermostat temperature in one byte: twice the value in steps of 0.5 degrees Celsius, in two's
// complement.
inline constexpr double kMinTemperature = -64.0;
inline constexpr double kMaxTemperature = 63.5;

// Halves go to the even neighbour. A value outside kMinTemperature..kMaxTemperature is clamped
// (a wrapped byte would turn a hot setting into a frosty one); NaN is stored as 0.
std::uint8_t TemperatureToByte(double celsius);
double TemperatureFromByte(std::uint8_t byte);

}  // namespace kalmor
