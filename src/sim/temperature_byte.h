#pragma once

#include <cstdint>

namespace kalmor {

// A temperature as the thermostat keeps it: steps of 0.5 degrees, twice the value in two's
// complement; halves round to the even neighbour.
std::uint8_t EncodeTemperature(double celsius);
double DecodeTemperature(std::uint8_t byte);

}  // namespace kalmor
