/*
 * Encodes one channel's subject actions into a module's memory image and decodes them back, in
 * three layouts. Each writer takes the actions whose subject is the table's channel. It leaves out
 * any action whose values do not fit a byte, or whose initiator has no module or has module
 * address FF. It also leaves out what exceeds capacity, and reports the count through
 * NoteLostActions. Readers walk entries until an FF address byte or the table's end, resolve the
 * initiator through the manager's module list, and add or update the action. An entry naming no
 * valid initiator is reported and kept as unresolved raw bytes, and the writers put it back among
 * the actions.
 */
#include "model/table_codecs.h"
#include "model/helpers.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "bus/hex.h"
#include "model/channel.h"
#include "model/channel_action.h"
#include "model/kalmor.h"
#include "model/module.h"

namespace kalmor {
namespace {

// When read, an address byte equal to this value ends a table.
constexpr std::uint8_t kEnd = TModuleMemory::kErased;

bool IsByte(int value) {
    return value >= 0 && value <= 255;
}

bool IsSubjectAction(const TChannelAction* action, const TChannelActions& actions) {
    return action->Subject() == actions.Channel();
}

// The initiator's module address; an address of FF would read as the end of a table.
std::optional<std::uint8_t> StorableAddress(const TChannelAction* action) {
    const TModule* module = action->Initiator()->Module();
    // An initiator channel without a module is left out just like one on address FF.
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
        reader.ReportError(
            QStringLiteral("%1: Invalid module reference <%2> at memory location %3")
                .arg(reader.FullCaption(), Hex(address, 1), MemoryLocation(location)));
        return nullptr;
    }
    TChannel* channel = FindModuleChannel(module, mask, TActionType::atInitiator);
    // A reference that resolves to the table's own channel is refused as well as a missing one.
    if (channel == nullptr || channel == actions.Channel()) {
        reader.ReportError(
            QStringLiteral("%1: Invalid channel reference <%2,%3> at memory location %4")
                .arg(reader.FullCaption(), Hex(address, 1), Hex(mask, 1),
                     MemoryLocation(location)));
        return nullptr;
    }
    return channel;
}

}  // namespace

namespace {

// What a list table (six-byte or code pair) stores at one place: a kept entry or an action.
struct TListSlot {
    // Each slot ListSlots builds has exactly one of the two set.
    const TUnresolvedEntry* kept = nullptr;
    const TChannelAction* action = nullptr;
};

// The kept entries of the table at start, in their order.
std::vector<const TUnresolvedEntry*> KeptEntries(const TChannelActions& actions, int start) {
    std::vector<const TUnresolvedEntry*> kept;
    for (const TUnresolvedEntry& entry : actions.Unresolved())
        if (entry.table == start) kept.push_back(&entry);
    // The stable sort keeps the read order of entries that share a place.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto* a, const auto* b) { return a->place < b->place; });
    return kept;
}

// Kept entries go back to their places as read; the actions fill the other places in list order.
// A place emptied since the read is taken by the next entry, as a gap would end the table there.
// Whatever does not fit within capacity is counted in lost.
std::vector<TListSlot> ListSlots(const std::vector<const TUnresolvedEntry*>& kept,
                                 const std::vector<const TChannelAction*>& stored, int capacity,
                                 int& lost) {
    std::vector<TListSlot> places;
    std::size_t k = 0;
    std::size_t a = 0;
    while (static_cast<int>(places.size()) < capacity && (k < kept.size() || a < stored.size())) {
        const int place = static_cast<int>(places.size());
        // Example: kept places {1, 3}, actions A, B, C, capacity 5 give A, K1, B, K3, C. With
        // capacity 4, C is counted as lost. Kept places {0, 2} with no actions give K0, K2 at
        // places 0 and 1.
        if (k < kept.size() && (kept[k]->place <= place || a == stored.size()))
            places.push_back({kept[k++], nullptr});
        else
            places.push_back({nullptr, stored[a++]});
    }
    // What is left over is the kept entries and actions not yet placed when capacity ran out.
    lost += static_cast<int>(kept.size() - k + stored.size() - a);
    return places;
}

}  // namespace

void WriteSixByteTable(TModule& module, TChannelActions& actions, int start, int size) {
    TModuleMemory& memory = module.Memory();
    // The whole table is set to FF first, so the read stops at the first unused entry.
    memory.Fill(start, start + size - 1, kEnd);
    int lost = 0;
    std::vector<const TChannelAction*> stored;
    for (const TChannelAction* action : actions) {
        if (!IsSubjectAction(action, actions)) continue;
        // The code and all three parameters are ints on the action, and each must lie in 0..255 to
        // be stored.
        const bool fits = StorableAddress(action) && IsByte(action->Code()) &&
                          IsByte(action->Param1()) && IsByte(action->Param2()) &&
                          IsByte(action->Param3());
        if (fits)
            stored.push_back(action);
        else
            ++lost;
    }
    const std::vector<TListSlot> places =
        ListSlots(KeptEntries(actions, start), stored, size / 6, lost);
    for (std::size_t i = 0; i < places.size(); ++i) {
        const int p = start + 6 * static_cast<int>(i);
        if (const TUnresolvedEntry* kept = places[i].kept) {
            // Raw bytes come from the read; when raw is shorter than 6, the remaining bytes keep
            // the FF fill.
            for (std::size_t b = 0; b < kept->raw.size() && b < 6; ++b)
                memory.SetBytes(p + static_cast<int>(b), kept->raw[b]);
            continue;
        }
        const TChannelAction* action = places[i].action;
        // stored holds only actions StorableAddress accepted, so the address is present here.
        memory.SetBytes(p, *StorableAddress(action));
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
    // An entry is read only when all six of its bytes lie inside the table, so a trailing partial
    // entry is ignored.
    for (int p = start; p + 6 <= start + size; p += 6) {
        if (memory.Bytes(p) == kEnd) break;
        // The whole entry first: one that runs past the image adds nothing.
        std::array<std::uint8_t, 6> entry{};
        for (int i = 0; i < 6; ++i) entry[static_cast<size_t>(i)] = memory.Bytes(p + i);
        TChannel* initiator = EntryInitiator(module, actions, entry[0], entry[1], p);
        if (initiator == nullptr) {
            // The place is the entry's index in the table. Example: p = start + 18 gives place 3,
            // which the writer uses to put the entry back there.
            actions.KeepUnresolved({start, (p - start) / 6, p, entry[2], entry[0], entry[1],
                                    std::vector<std::uint8_t>(entry.begin(), entry.end())});
            continue;
        }
        // SetParams sets all three parameters, whether AddOrUpdate created the action or found it.
        actions.AddOrUpdate(initiator, entry[2])->SetParams(entry[3], entry[4], entry[5]);
    }
}

namespace {

// One group of the grouped table: the pairs of code k, at most capacity of them.
int WriteGroup(TModule& module, const TChannelActions& actions, int start, int p, int code,
               int capacity) {
    // Both arrays are indexed by the initiator's module address, one pair at most per address.
    std::array<std::uint8_t, 256> masks{};
    std::array<int, 256> counts{};
    int lost = 0;
    for (const TUnresolvedEntry& kept : actions.Unresolved()) {
        // In the grouped table a kept entry's place is its group, which is also its code.
        if (kept.table != start || kept.place != code) continue;
        masks[kept.address] |= kept.mask;
        ++counts[kept.address];
    }
    for (const TChannelAction* action : actions) {
        if (!IsSubjectAction(action, actions) || action->Code() != code) continue;
        const std::optional<std::uint8_t> address = StorableAddress(action);
        if (!address) {
            ++lost;
            continue;
        }
        // Initiators on one module share a pair. Example: masks 01 and 04 on address 12 give the
        // pair (12, 05).
        masks[*address] |= action->Initiator()->Mask();
        ++counts[*address];
    }
    int pairs = 0;
    for (int a = 0; a < 256; ++a) {
        if (counts[a] == 0) continue;
        // A zero mask would store no initiator, and a group past capacity has no room, so all of
        // that address's actions count as lost.
        if (masks[a] == 0 || pairs >= capacity) {
            lost += counts[a];
            continue;
        }
        // Pairs go out in ascending address order, not in action order.
        module.Memory().SetBytes(p + 2 * pairs, static_cast<std::uint8_t>(a));
        module.Memory().SetBytes(p + 2 * pairs + 1, masks[a]);
        ++pairs;
    }
    return lost;
}

// Adds the actions of one pair of group code; returns the bits that named no initiator.
std::uint8_t ReadGroupedPair(TModule& module, TChannelActions& actions, int code,
                             std::uint8_t address, std::uint8_t bits, int p) {
    const TModule* initiatorModule = ReferencedModule(module, address);
    if (initiatorModule == nullptr) {
        module.ReportError(QStringLiteral("%1: Invalid module reference <%2> at memory location %3")
                               .arg(module.FullCaption(), Hex(address, 1), MemoryLocation(p)));
        return bits;
    }
    std::uint8_t unresolved = 0;
    // Each set bit of the byte is looked up as its own initiator mask; the bits that fail are
    // collected and returned.
    for (int j = 0; j < 8; ++j) {
        const auto bit = static_cast<std::uint8_t>(1 << j);
        if ((bits & bit) == 0) continue;
        TChannel* channel = FindModuleChannel(initiatorModule, bit, TActionType::atInitiator);
        if (channel == nullptr || channel == actions.Channel()) {
            module.ReportError(
                QStringLiteral("%1: Invalid initiator reference <%2,%3> at memory location %4")
                    .arg(module.FullCaption(), Hex(address, 1), Hex(bits, 1), MemoryLocation(p)));
            unresolved |= bit;
            continue;
        }
        actions.AddOrUpdate(channel, code);
    }
    return unresolved;
}

}  // namespace

void WriteGroupedTable(TModule& module, TChannelActions& actions, int start, int groups,
                       int groupSize, int codesElsewhere) {
    int lost = 0;
    for (int k = 0; k < groups; ++k)
        lost += WriteGroup(module, actions, start, start + k * groupSize, k, groupSize / 2);
    // Example: 4 groups and 2 codes elsewhere make codes 0..5 storable, so code 6 or a negative
    // code counts as lost here. Codes 0..3 left out inside a group are counted by WriteGroup.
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
        // Pairs are read until an FF address or the end of the group.
        for (int p = base; p + 2 <= base + groupSize; p += 2) {
            const std::uint8_t address = memory.Bytes(p);
            if (address == kEnd) break;
            const std::uint8_t bits = memory.Bytes(p + 1);
            const std::uint8_t unresolved = ReadGroupedPair(module, actions, k, address, bits, p);
            // The kept mask holds only the unresolved bits, while raw keeps the pair as read.
            if (unresolved != 0)
                actions.KeepUnresolved({start, k, p, k, address, unresolved, {address, bits}});
        }
    }
}

void WriteCodeTable(TModule& module, TChannelActions& actions, const TCodeTable& table) {
    TModuleMemory& memory = module.Memory();
    int lost = 0;
    std::vector<const TChannelAction*> stored;
    for (const TChannelAction* action : actions) {
        if (!IsSubjectAction(action, actions) || action->Code() != table.code) continue;
        const bool fits = StorableAddress(action) && IsByte(action->Param1()) &&
                          (!table.withSecond || IsByte(action->Param2()));
        if (fits)
            stored.push_back(action);
        else
            ++lost;
    }
    const std::vector<TListSlot> places =
        ListSlots(KeptEntries(actions, table.start), stored, table.size / 2, lost);
    for (std::size_t i = 0; i < places.size(); ++i) {
        const int k = static_cast<int>(i);
        // address, mask, first parameter, second parameter
        std::array<std::uint8_t, 4> bytes{};
        if (const TUnresolvedEntry* kept = places[i].kept) {
            // Raw holds the address, the mask, the first parameter and, when present, the second,
            // in the order the bytes array uses.
            std::copy_n(kept->raw.begin(), std::min<std::size_t>(kept->raw.size(), 4),
                        bytes.begin());
        } else {
            const TChannelAction* action = places[i].action;
            bytes = {*StorableAddress(action), action->Initiator()->Mask(),
                     static_cast<std::uint8_t>(action->Param1()),
                     static_cast<std::uint8_t>(action->Param2())};
        }
        // Example: entry k = 2 puts its address and mask at start + 4 and start + 5, and its first
        // parameter at firstStart + 2.
        memory.SetBytes(table.start + 2 * k, bytes[0]);
        memory.SetBytes(table.start + 2 * k + 1, bytes[1]);
        memory.SetBytes(table.firstStart + k, bytes[2]);
        if (table.withSecond) memory.SetBytes(table.secondStart + k, bytes[3]);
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
        // The second array is only read when the table has one.
        const std::uint8_t second = table.withSecond ? memory.Bytes(table.secondStart + k) : 0;
        TChannel* initiator = EntryInitiator(module, actions, address, mask, p);
        if (initiator == nullptr) {
            std::vector<std::uint8_t> raw{address, mask, first};
            if (table.withSecond) raw.push_back(second);
            actions.KeepUnresolved({table.start, k, p, table.code, address, mask, std::move(raw)});
            continue;
        }
        TChannelAction* action = actions.AddOrUpdate(initiator, table.code);
        // Without a second array, Param2 keeps its current value; Param3 is never read from this
        // table.
        action->SetParams(first, table.withSecond ? second : action->Param2(), action->Param3());
    }
}

}  // namespace kalmor
