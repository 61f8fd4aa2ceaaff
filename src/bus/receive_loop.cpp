#include "bus/receive_loop.h"

#include <cstdint>
#include <optional>
#include <vector>

#include <QIODevice>

namespace kalmor {

void ReceiveAll(QIODevice& device, TPacketParser& parser, int pieceSize, const TGuard& guard,
                const TPacketSink& deliver) {
    // Qt signals once for everything buffered, so read until nothing is left.
    std::vector<char> piece(static_cast<size_t>(pieceSize));
    while (device.isOpen()) {
        const qint64 count = device.read(piece.data(), pieceSize);
        if (count <= 0) break;
        guard([&] {
            parser.Append(reinterpret_cast<const std::uint8_t*>(piece.data()), int(count));
        });
        DeliverFrames(parser, guard, deliver);
    }
}

void DeliverFrames(TPacketParser& parser, const TGuard& guard, const TPacketSink& deliver) {
    // A step that throws (unknown priority, a listener's exception) has used up its frame: go on.
    bool more = true;
    while (more) {
        guard([&] {
            std::optional<TPacket> packet = parser.Extract();
            more = packet.has_value();
            if (packet) deliver(*packet);
        });
    }
}

}  // namespace kalmor
