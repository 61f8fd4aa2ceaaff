// Parser throughput over 1 MiB of mixed frames with 1 % garbage, fed as a transport feeds it.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bus/bus_error.h"
#include "bus/packet.h"
#include "bus/packet_parser.h"

namespace {

using kalmor::TPacket;
using kalmor::TPacketParser;
using kalmor::TPriority;

// bytes holds the whole input; chunkSizes splits it into consecutive pieces that sum exactly to
// bytes.size(); frames counts encoded packets, not garbage bytes.
struct Stream {
    std::vector<std::uint8_t> bytes;
    std::vector<int> chunkSizes;
    int frames = 0;
};

Stream MakeStream() {
    constexpr size_t kTarget = 1 << 20;
    // A fixed seed makes every run parse the same stream.
    std::mt19937 rng(1234);
    Stream s;
    // The loop stops once at least 1 MiB is written, so the last frame may run past it.
    while (s.bytes.size() < kTarget) {
        // Roughly one step in 100 inserts a single random byte instead of a frame.
        if (rng() % 100 == 0) {
            s.bytes.push_back(static_cast<std::uint8_t>(rng()));
            continue;
        }
        TPacket packet;
        packet.SetPriority(static_cast<TPriority>(rng() % 4));
        packet.SetAddress(static_cast<std::uint8_t>(rng()));
        const int size = static_cast<int>(rng() % 9);
        packet.SetDataSize(size);
        for (int i = 0; i < size; ++i) packet.SetData(i, static_cast<std::uint8_t>(rng()));
        const auto& frame = packet.Encode();
        // Only the first Size() bytes of the encoded buffer belong to the frame.
        s.bytes.insert(s.bytes.end(), frame.begin(), frame.begin() + packet.Size());
        ++s.frames;
    }
    for (size_t done = 0; done < s.bytes.size();) {
        const int chunk =
            static_cast<int>(std::min<size_t>(1 + rng() % 1023, s.bytes.size() - done));
        s.chunkSizes.push_back(chunk);
        done += static_cast<size_t>(chunk);
    }
    return s;
}

void BM_ParserMixedStream(benchmark::State& state) {
    // The stream is built once, on the first call, before the timed loop starts.
    static const Stream stream = MakeStream();
    std::int64_t packets = 0;
    for (auto _ : state) {
        // A fresh parser each iteration keeps a partial frame from carrying over.
        TPacketParser parser;
        const std::uint8_t* p = stream.bytes.data();
        for (int chunk : stream.chunkSizes) {
            parser.Append(p, chunk);
            p += chunk;
            // Every complete packet is drained after each Append; an empty result ends the drain.
            for (;;) {
                try {
                    auto packet = parser.Extract();
                    if (!packet) break;
                    benchmark::DoNotOptimize(packet->Address());
                    ++packets;
                } catch (const kalmor::EInvalidPriority&) {
                }
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.bytes.size()));
    // kIsRate with kInvert turns the packet count into time per extracted packet.
    state.counters["ns_per_frame"] = benchmark::Counter(
        static_cast<double>(packets), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParserMixedStream)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
