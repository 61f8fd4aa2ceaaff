#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include <QByteArray>

namespace kalmor {

// Probabilities (0..1) of the faults the simulated bus adds to each frame it sends.
struct TFaultRates {
    double drop = 0.0;
    double corrupt = 0.0;
    double duplicate = 0.0;
};

// Decides the faults of each frame from a seeded generator, so the same seed and the same
// sequence of frames always give the same faults.
class TFaultInjector {
public:
    explicit TFaultInjector(TFaultRates rates = {}, std::uint32_t seed = 0);

    // What goes on the wire for one encoded frame: nothing (dropped), the frame, or two copies.
    // A corrupted frame has exactly one byte other than the start byte changed, and never into
    // a start byte, so the receiver's checksum or end byte test always rejects it.
    std::vector<QByteArray> Apply(const QByteArray& frame);

    bool Enabled() const { return rates_.drop > 0 || rates_.corrupt > 0 || rates_.duplicate > 0; }

private:
    bool Roll(double probability);
    void Corrupt(QByteArray& frame);

    TFaultRates rates_;
    std::mt19937 random_;  // its sequence is fixed by the language, unlike the distributions
};

}  // namespace kalmor
