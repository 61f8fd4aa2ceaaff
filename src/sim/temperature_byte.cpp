#include "sim/temperature_byte.h"

#include <cmath>

namespace kalmor {

std::uint8_t EncodeTemperature(double celsius) {
    const long twice = std::lrint(celsius * 2.0);  // the default rounding is half to even
    return static_cast<std::uint8_t>(twice & 0xFF);
}

double DecodeTemperature(std::uint8_t byte) {
    return byte < 128 ? byte / 2.0 : (byte - 256) / 2.0;
}

}  // namespace kalmor
