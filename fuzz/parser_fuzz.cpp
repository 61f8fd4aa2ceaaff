// Feeds random chunk sequences to the packet parser and checks every packet it hands out.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bus/bus_error.h"
#include "bus/packet.h"
#include "bus/packet_parser.h"

using kalmor::EBusError;
using kalmor::EInvalidPriority;
using kalmor::TPacket;
using kalmor::TPacketParser;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckPacket(TPacket packet) {
    Check(packet.DataSize() <= 8);
    packet.Priority();  // must not throw for a packet the parser accepted
    const auto& frame = packet.Encode();
    const int size = packet.Size();
    Check(frame[0] == TPacket::kStartByte);
    Check(frame[size - 1] == TPacket::kEndByte);
    std::uint8_t sum = 0;
    for (int i = 0; i < size - 1; ++i) sum = static_cast<std::uint8_t>(sum + frame[i]);
    Check(sum == 0);
    Check((frame[3] & 0xB0) == 0);
}

}  // namespace

// Input: a sequence of [length byte][chunk] pieces; each length is taken modulo 1025.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    TPacketParser parser;
    size_t pos = 0;
    while (pos < size) {
        size_t length = data[pos++];
        if (pos < size) length = (length << 8 | data[pos++]) % 1025;
        length = std::min(length, size - pos);
        try {
            parser.Append(data + pos, static_cast<int>(length));
        } catch (const EBusError&) {
            // Only a too-large chunk may be refused.
            Check(parser.Count() + static_cast<int>(length) > TPacketParser::kBufferSize);
        }
        pos += length;
        for (;;) {
            try {
                auto packet = parser.Extract();
                if (!packet) break;
                CheckPacket(*packet);
            } catch (const EInvalidPriority&) {
                // The bad frame is gone; go on with what follows it.
            }
            Check(parser.Count() >= 0 && parser.Count() <= TPacketParser::kBufferSize);
        }
    }
    return 0;
}
