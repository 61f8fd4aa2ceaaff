#include "model/families/temperature_byte.h"

#include <algorithm>
#include <cmath>

namespace kalmor {

std::uint8_t TemperatureToByte(double celsius) {
    if (std::isnan(celsius)) return 0;
    const double clamped = std::clamp(celsius, kMinTemperature, kMaxTemperature);
    // nearbyint rounds in the current mode, which is to nearest with ties to even.
    const auto twice = static_cast<int>(std::nearbyint(clamped * 2.0));
    return static_cast<std::uint8_t>(twice & 0xFF);
}

double TemperatureFromByte(std::uint8_t byte) {
    return byte < 128 ? byte / 2.0 : (byte - 256) / 2.0;
}

}  // namespace kalmor
