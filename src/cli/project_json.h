#pragma once

#include <string>
#include <unordered_map>

#include <QString>
#include <QTextStream>

namespace kalmor {
class TChannel;
class TProject;
struct TUnresolvedEntry;
}  // namespace kalmor

namespace kalmor::cli {

// The decoded project as scripts read it (see `kalmorctl project show --json`), one compact JSON
// document and a line break. Written as it goes: a large project held whole as JSON values took
// several times the memory and the time of the project itself.
void WriteProjectJson(const TProject& project, QTextStream& out);

// "AA:P": the channel's module address and its 1-based position in the module's channel list.
QString ChannelReference(const TChannel* channel);

// ChannelReference of every channel of a project, made once: a large project names its channels
// tens of thousands of times.
class TChannelReferences {
public:
    explicit TChannelReferences(const TProject& project);
    // A channel of another project (or of none) is worked out as ChannelReference does. ASCII,
    // short enough not to need the heap.
    std::string Of(const TChannel* channel) const;

private:
    std::unordered_map<const TChannel*, std::string> references_;
};

// An action-table entry kept as read: its bytes as upper-case hex without separators.
QString RawEntryHex(const TUnresolvedEntry& entry);

}  // namespace kalmor::cli
