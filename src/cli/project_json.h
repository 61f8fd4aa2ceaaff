#pragma once

#include <QJsonObject>
#include <QString>

namespace kalmor {
class TChannel;
class TProject;
}  // namespace kalmor

namespace kalmor::cli {

// The decoded project as scripts read it (see `kalmorctl project show --json`).
QJsonObject ProjectJson(const TProject& project);

// "AA:P": the channel's module address and its 1-based position in the module's channel list.
QString ChannelReference(const TChannel* channel);

}  // namespace kalmor::cli
