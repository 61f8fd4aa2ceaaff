#include "model/table_codecs.h"

#include <array>
#include <cstdint>
#include <optional>

#include "model/channel.h"
#include "model/channel_action.h"
#include "model/kalmor.h"
#include "model/module.h"

namespace kalmor {
namespace {

constexpr std::uint8_t kEnd = TModuleMemory::kErased;

QString Hex(int value) {
    return QString::number(value, 16).toUpper();
}

QString Location(int index) {
    return QStringLiteral("%1").arg(index, 4, 16, QLatin1Char('0')).toUpper() + QLatin1Char('h');
}

bool IsByte(int value) {
    return value >= 0 && value <= 255;
}

bool IsSubjectAction(const TChannelAction* action, const TChannelActions& actions) {
    return action->Subject() == actions.Channel();
}

// The initiator's module address; an address of FF would read as the end of a table.
std::optional<std::uint8_t> StorableAddress(const TChannelAction* action) {
    const TModule* module = action->Initiator()->Module();
    if (module == nullptr || module->Address() == kEnd) return std::nullopt;
    return module->Address();
}

// A decoder never reaches past a missing manager: every reference is then invalid.
const TModule* ReferencedModule(const TModule& reader, std::uint8_t address) {
    const TKalmor* manager = reader.Kalmor();
    return manager != nullptr ? manager->Modules().FindByAddress(address) : nullptr;
}

// The initiator channel an entry names, or null after reporting the bad reference.
TChannel* EntryInitiator(TModule& reader, const TChannelActions& actions, std::uint8_t address,
                         std::uint8_t mask, int location) {
    const TModule* module = ReferencedModule(reader, address);
    if (module == nullptr) {
        reader.ReportError(QStringLiteral("%1: Invalid module reference <%2> at memory location %3")
                               .arg(reader.FullCaption(), Hex(address), Location(location)));
        return nullptr;
    }
    TChannel* channel = FindModuleChannel(module, mask, TActionType::atInitiator);
    if (channel == nullptr || channel == actions.Channel()) {
        reader.ReportError(
            QStringLiteral("%1: Invalid channel reference <%2,%3> at memory location %4")
                .arg(reader.FullCaption(), Hex(address), Hex(mask), Location(location)));
        return nullptr;
    }
    return channel;
}

}  // namespace

void WriteSixByteTable(TModule& module, TChannelActions& actions, int start, int size) {
    TModuleMemory& memory = module.Memory();
    memory.Fill(start, start + size - 1, kEnd);
    const int capacity = size / 6;
    int stored = 0;
    int lost = 0;
    for (const TChannelAction* action : actions) {
        if (!IsSubjectAction(action, actions)) continue;
        const std::optional<std::uint8_t> address = StorableAddress(action);
        const bool fits = address && IsByte(action->Code()) && IsByte(action->Param1()) &&
                          IsByte(action->Param2()) && IsByte(action->Param3());
        if (!fits || stored >= capacity) {
            ++lost;
            continue;
        }
        const int p = start + 6 * stored++;
        memory.SetBytes(p, *address);
        memory.SetBytes(p + 1, action->Initiator()->Mask());
        memory.SetBytes(p + 2, static_cast<std::uint8_t>(action->Code()));
        memory.SetBytes(p + 3, static_cast<std::uint8_t>(action->Param1()));
        memory.SetBytes(p + 4, static_cast<std::uint8_t>(action->Param2()));
        memory.SetBytes(p + 5, static_cast<std::uint8_t>(action->Param3()));
    }
    module.NoteLostActions(actions.Channel(), lost);
}

void ReadSixByteTable(TModule& module, TChannelActions& actions, int start, int size) {
    const TModuleMemory& memory = module.Memory();
    for (int p = start; p + 6 <= start + size; p += 6) {
        if (memory.Bytes(p) == kEnd) break;
        // The whole entry first: one that runs past the image adds nothing.
        std::array<std::uint8_t, 6> entry{};
        for (int i = 0; i < 6; ++i) entry[static_cast<size_t>(i)] = memory.Bytes(p + i);
        TChannel* initiator = EntryInitiator(module, actions, entry[0], entry[1], p);
        if (initiator == nullptr) continue;
        TChannelAction* action = actions.AddOrUpdate(initiator, entry[2]);
        action->SetParam1(entry[3]);
        action->SetParam2(entry[4]);
        action->SetParam3(entry[5]);
    }
}

namespace {

// One group of the grouped table: the pairs of code k, at most capacity of them.
int WriteGroup(TModule& module, const TChannelActions& actions, int p, int code, int capacity) {
    std::array<std::uint8_t, 256> masks{};
    std::array<int, 256> counts{};
    int lost = 0;
    for (const TChannelAction* action : actions) {
        if (!IsSubjectAction(action, actions) || action->Code() != code) continue;
        const std::optional<std::uint8_t> address = StorableAddress(action);
        if (!address) {
            ++lost;
            continue;
        }
        masks[*address] |= action->Initiator()->Mask();
        ++counts[*address];
    }
    int pairs = 0;
    for (int a = 0; a < 256; ++a) {
        if (counts[a] == 0) continue;
        if (masks[a] == 0 || pairs >= capacity) {
            lost += counts[a];
            continue;
        }
        module.Memory().SetBytes(p + 2 * pairs, static_cast<std::uint8_t>(a));
        module.Memory().SetBytes(p + 2 * pairs + 1, masks[a]);
        ++pairs;
    }
    return lost;
}

}  // namespace

void WriteGroupedTable(TModule& module, TChannelActions& actions, int start, int groups,
                       int groupSize, int codesElsewhere) {
    int lost = 0;
    for (int k = 0; k < groups; ++k)
        lost += WriteGroup(module, actions, start + k * groupSize, k, groupSize / 2);
    const int lastCode = groups + codesElsewhere - 1;
    for (const TChannelAction* action : actions) {
        if (IsSubjectAction(action, actions) && (action->Code() < 0 || action->Code() > lastCode))
            ++lost;
    }
    module.NoteLostActions(actions.Channel(), lost);
}

void ReadGroupedTable(TModule& module, TChannelActions& actions, int start, int groups,
                      int groupSize) {
    const TModuleMemory& memory = module.Memory();
    for (int k = 0; k < groups; ++k) {
        const int base = start + k * groupSize;
        for (int p = base; p + 2 <= base + groupSize; p += 2) {
            const std::uint8_t address = memory.Bytes(p);
            if (address == kEnd) break;
            const std::uint8_t bits = memory.Bytes(p + 1);
            const TModule* initiatorModule = ReferencedModule(module, address);
            if (initiatorModule == nullptr) {
                module.ReportError(
                    QStringLiteral("%1: Invalid module reference <%2> at memory location %3")
                        .arg(module.FullCaption(), Hex(address), Location(p)));
                continue;
            }
            for (int j = 0; j < 8; ++j) {
                if ((bits & (1 << j)) == 0) continue;
                TChannel* channel = FindModuleChannel(
                    initiatorModule, static_cast<std::uint8_t>(1 << j), TActionType::atInitiator);
                if (channel == nullptr || channel == actions.Channel()) {
                    module.ReportError(
                        QStringLiteral(
                            "%1: Invalid initiator reference <%2,%3> at memory location %4")
                            .arg(module.FullCaption(), Hex(address), Hex(bits), Location(p)));
                    continue;
                }
                actions.AddOrUpdate(channel, k);
            }
        }
    }
}

void WriteCodeTable(TModule& module, TChannelActions& actions, const TCodeTable& table) {
    TModuleMemory& memory = module.Memory();
    const int capacity = table.size / 2;
    int stored = 0;
    int lost = 0;
    for (const TChannelAction* action : actions) {
        if (!IsSubjectAction(action, actions) || action->Code() != table.code) continue;
        const std::optional<std::uint8_t> address = StorableAddress(action);
        const bool fits =
            address && IsByte(action->Param1()) && (!table.withSecond || IsByte(action->Param2()));
        if (!fits || stored >= capacity) {
            ++lost;
            continue;
        }
        const int k = stored++;
        memory.SetBytes(table.start + 2 * k, *address);
        memory.SetBytes(table.start + 2 * k + 1, action->Initiator()->Mask());
        memory.SetBytes(table.firstStart + k, static_cast<std::uint8_t>(action->Param1()));
        if (table.withSecond)
            memory.SetBytes(table.secondStart + k, static_cast<std::uint8_t>(action->Param2()));
    }
    module.NoteLostActions(actions.Channel(), lost);
}

void ReadCodeTable(TModule& module, TChannelActions& actions, const TCodeTable& table) {
    const TModuleMemory& memory = module.Memory();
    for (int k = 0; table.start + 2 * k + 2 <= table.start + table.size; ++k) {
        const int p = table.start + 2 * k;
        const std::uint8_t address = memory.Bytes(p);
        if (address == kEnd) break;
        const std::uint8_t mask = memory.Bytes(p + 1);
        const std::uint8_t first = memory.Bytes(table.firstStart + k);
        const std::uint8_t second = table.withSecond ? memory.Bytes(table.secondStart + k) : 0;
        TChannel* initiator = EntryInitiator(module, actions, address, mask, p);
        if (initiator == nullptr) continue;
        TChannelAction* action = actions.AddOrUpdate(initiator, table.code);
        action->SetParam1(first);
        if (table.withSecond) action->SetParam2(second);
    }
}

}  // namespace kalmor
