#pragma once

#include <functional>

#include "bus/packet.h"
#include "bus/packet_parser.h"

class QIODevice;

namespace kalmor {

// Runs one step of an event handler; an exception is reported instead of escaping.
using TGuard = std::function<void(const std::function<void()>& body)>;
using TPacketSink = std::function<void(const TPacket& packet)>;

// The receive path of every transport: reads everything `device` holds, in pieces of at most
// `pieceSize` bytes, frames each piece with `parser` and hands each packet to `deliver`. Every
// step runs under `guard`, so a rejected frame (unknown priority, a listener's exception) is
// reported and the frames behind it are still delivered. Stops reading once the device is closed
// (a listener may close the transport); frames already read are still delivered.
void ReceiveAll(QIODevice& device, TPacketParser& parser, int pieceSize, const TGuard& guard,
                const TPacketSink& deliver);

// Delivers every complete frame the parser holds.
void DeliverFrames(TPacketParser& parser, const TGuard& guard, const TPacketSink& deliver);

}  // namespace kalmor
