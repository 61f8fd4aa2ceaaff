#pragma once

#include <QString>
#include <QTextStream>

namespace kalmor {
class TChannel;
class TProject;
struct TUnresolvedEntry;
}  // namespace kalmor

namespace kalmor::cli {

// The decoded project as scripts read it (see `kalmorctl project show --json`), one compact JSON
// document and a line break. Written module by module: a large project held whole as JSON values
// took several times the memory of the project itself.
void WriteProjectJson(const TProject& project, QTextStream& out);

// "AA:P": the channel's module address and its 1-based position in the module's channel list.
QString ChannelReference(const TChannel* channel);

// An action-table entry kept as read: its bytes as upper-case hex without separators.
QString RawEntryHex(const TUnresolvedEntry& entry);

}  // namespace kalmor::cli
