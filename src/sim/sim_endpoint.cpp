#include "sim/sim_endpoint.h"

#include <algorithm>
#include <exception>

#include <QtGlobal>

namespace kalmor {
namespace {

// Chunks the parser can always take, as the transports read them.
constexpr qint64 kChunk = 1023;

}  // namespace

void TSimEndpoint::Feed(ClientKey client, TPacketParser& parser, const char* bytes, qint64 count) {
    for (qint64 done = 0; done < count; done += kChunk) {
        const int piece = static_cast<int>(std::min(kChunk, count - done));
        try {
            parser.Append(reinterpret_cast<const std::uint8_t*>(bytes + done), piece);
        } catch (const std::exception& error) {
            ReportError(QString::fromUtf8(error.what()));
            continue;
        }
        for (bool more = true; more;) {
            try {
                std::optional<TPacket> packet = parser.Extract();
                more = packet.has_value();
                if (packet && OnPacket) OnPacket(client, *packet);
            } catch (const std::exception& error) {
                // A frame with a bad priority byte is gone from the buffer; go on behind it.
                ReportError(QString::fromUtf8(error.what()));
            }
        }
    }
}

void TSimEndpoint::ReportError(const QString& message) const {
    if (OnError)
        OnError(message);
    else
        qWarning("kalmorsim: %s", qUtf8Printable(message));
}

}  // namespace kalmor
