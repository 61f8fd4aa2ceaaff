#include "sim/fault_injector.h"

namespace kalmor {
namespace {

constexpr std::uint8_t kStartByte = 0x0F;
constexpr int kSizeByte = 3;

}  // namespace

TFaultInjector::TFaultInjector(TFaultRates rates, std::uint32_t seed)
    : rates_(rates), random_(seed) {}

bool TFaultInjector::Roll(double probability) {
    const double draw = static_cast<double>(random_()) / 4294967296.0;  // 0 <= draw < 1
    return draw < probability;
}

std::vector<QByteArray> TFaultInjector::Apply(const QByteArray& frame) {
    // Every frame takes the same draws in the same order, whatever the outcome.
    const bool drop = Roll(rates_.drop);
    const bool corrupt = Roll(rates_.corrupt);
    const bool duplicate = Roll(rates_.duplicate);
    if (drop) return {};
    QByteArray sent = frame;
    if (corrupt && sent.size() > 1) Corrupt(sent);
    if (duplicate) return {sent, sent};
    return {sent};
}

void TFaultInjector::Corrupt(QByteArray& frame) {
    const int index =
        1 + static_cast<int>(random_() % static_cast<std::uint32_t>(frame.size() - 1));
    const auto old = static_cast<std::uint8_t>(frame[index]);
    std::uint8_t value = old;
    if (index == kSizeByte) {
        // Only the flag bits change: another size would make the receiver frame other bytes.
        while (value == old)
            value = static_cast<std::uint8_t>((old & 0x0F) | ((random_() % 16) << 4));
    } else {
        while (value == old || value == kStartByte)
            value = static_cast<std::uint8_t>(random_() % 256);
    }
    frame[index] = static_cast<char>(value);
}

}  // namespace kalmor
