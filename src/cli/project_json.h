#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QTextStream>

namespace kalmor {
class TChannel;
class TChannelAction;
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
    // ASCII. A channel of another project (or of none) is worked out as ChannelReference does;
    // its text lasts until the next call, the others' as long as this object.
    std::string_view Of(const TChannel* channel) const;

private:
    struct TSlot {
        const TChannel* channel = nullptr;
        std::array<char, 15> text{};
        std::uint8_t size = 0;
    };
    std::size_t Home(const TChannel* channel) const;

    // Open addressing, looked up by the channel's address: a lookup per action reference costs
    // less than in a node-based map.
    std::vector<TSlot> slots_;
    int shift_ = 60;
    mutable std::string other_;
};

// Action texts made once per action list and code, in the form an output needs: most names take
// no parameter and are shown by thousands of actions.
class TActionTexts {
public:
    // Appends the output's form of a text.
    using TMake = std::function<void(std::string&, const QString&)>;
    explicit TActionTexts(TMake make);
    // The action's text in the output's form; null for a text that takes the action's parameters
    // (or an invalid code): those are made from Text() for each action.
    const std::string* Of(const TChannelAction* action);

private:
    struct TMade {
        bool known = false;
        bool withParameters = false;
        std::string made;
    };
    TMake make_;
    std::vector<std::vector<TMade>> made_;  // by action list, then code
};

// An action-table entry kept as read: its bytes as upper-case hex without separators.
QString RawEntryHex(const TUnresolvedEntry& entry);

}  // namespace kalmor::cli
