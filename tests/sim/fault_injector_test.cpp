/*
 * Checks `TFaultInjector`, which turns each outgoing frame into zero, one or two frames depending
 * on three rates: drop, corrupt and duplicate, in that order. Each test builds frames with
 * `test::BuildPacket` and passes them through `Apply`. The results are then compared with the
 * input, or parsed again with `TPacketParser`. The tests cover repeatability per seed, how often
 * each fault happens, the shape of a corrupted frame, and an exact duplicate.
 */
#include <gtest/gtest.h>

#include <vector>

#include "bus/packet.h"
#include "bus/packet_parser.h"
#include "sim/fault_injector.h"
#include "support/packet_builders.h"

namespace kalmor {
namespace {

QByteArray Frame(std::uint8_t address, std::vector<std::uint8_t> data) {
    return test::WireFrame(test::BuildPacket(TPriority::kpLow, address, false, data));
}

// A stream of frames of every length, as a simulated bus sends them.
std::vector<QByteArray> Traffic(int count) {
    std::vector<QByteArray> frames;
    for (int i = 0; i < count; ++i) {
        std::vector<std::uint8_t> data;
        // Frame i carries i % 9 data bytes, so lengths 0 to 8 repeat. Its address is i truncated
        // to a byte.
        for (int j = 0; j < i % 9; ++j) data.push_back(static_cast<std::uint8_t>(i * 31 + j * 7));
        frames.push_back(Frame(static_cast<std::uint8_t>(i), data));
    }
    return frames;
}

std::vector<std::vector<QByteArray>> Inject(TFaultRates rates, std::uint32_t seed, int count) {
    // Every call makes a new injector, so two calls with the same seed and rates must give the
    // same sequence.
    TFaultInjector injector(rates, seed);
    std::vector<std::vector<QByteArray>> sent;
    for (const QByteArray& frame : Traffic(count)) sent.push_back(injector.Apply(frame));
    return sent;
}

int Parsed(const QByteArray& bytes) {
    TPacketParser parser;
    parser.Append(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                  static_cast<int>(bytes.size()));
    int packets = 0;
    while (parser.Extract()) ++packets;
    return packets;
}

TEST(FaultInjectorTest, SameSeedSameFaults) {
    const TFaultRates rates{0.2, 0.2, 0.2};
    const auto first = Inject(rates, 42, 500);
    EXPECT_EQ(first, Inject(rates, 42, 500));
    // Changing only the seed, from 42 to 43, must change at least one of the 500 results.
    EXPECT_NE(first, Inject(rates, 43, 500));
}

TEST(FaultInjectorTest, RatesDecideHowOftenEachFaultHappens) {
    const auto frames = Traffic(2000);
    // With all rates at zero, every frame must come back alone and unchanged.
    const auto clean = Inject({}, 7, 2000);
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(clean[i], std::vector<QByteArray>{frames[i]});
    int dropped = 0, doubled = 0, changed = 0;
    const auto faulty = Inject({0.1, 0.2, 0.3}, 7, 2000);
    for (size_t i = 0; i < frames.size(); ++i) {
        dropped += faulty[i].empty();
        doubled += faulty[i].size() == 2;
        changed += !faulty[i].empty() && faulty[i][0] != frames[i];
    }
    // Binomial counts, far from their bounds by many standard deviations.
    EXPECT_NEAR(dropped, 200, 60);
    EXPECT_NEAR(doubled, 540, 100);  // 0.3 of the 0.9 not dropped
    // Corruption applies only to frames that are not dropped: 0.2 × 1800 ≈ 360.
    EXPECT_NEAR(changed, 360, 80);
    const auto all = Inject({1.0, 0.0, 0.0}, 7, 50);
    for (const auto& sent : all) EXPECT_TRUE(sent.empty());
}

TEST(FaultInjectorTest, CorruptedFrameChangesOneByteAndAlwaysFailsTheCheck) {
    const auto frames = Traffic(3000);
    TFaultInjector injector({0.0, 1.0, 0.0}, 1234);
    const QByteArray good = Frame(0x05, {0xFD, 0x00, 0x10});
    for (const QByteArray& frame : frames) {
        const std::vector<QByteArray> sent = injector.Apply(frame);
        ASSERT_EQ(sent.size(), 1u);
        const QByteArray& bad = sent[0];
        ASSERT_EQ(bad.size(), frame.size());
        int differing = 0;
        for (qsizetype i = 0; i < frame.size(); ++i) differing += bad[i] != frame[i];
        ASSERT_EQ(differing, 1);
        // The first byte is never the one changed.
        ASSERT_EQ(bad[0], frame[0]);
        // Alone it yields nothing; a good frame right behind it still comes through.
        ASSERT_EQ(Parsed(bad), 0) << bad.toHex(' ').toStdString();
        // The parser must get past the damaged frame and still pick up the good frame that follows
        // it.
        ASSERT_EQ(Parsed(bad + good), 1) << bad.toHex(' ').toStdString();
    }
}

TEST(FaultInjectorTest, DuplicatedFrameIsSentTwiceUnchanged) {
    TFaultInjector injector({0.0, 0.0, 1.0}, 5);
    const QByteArray frame = Frame(0x11, {0xFB, 0x01, 0x00, 0x01});
    EXPECT_EQ(injector.Apply(frame), (std::vector<QByteArray>{frame, frame}));
}

}  // namespace
}  // namespace kalmor
