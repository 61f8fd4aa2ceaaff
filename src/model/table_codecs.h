#pragma once

namespace kalmor {

class TChannelActions;
class TModule;

// The three action-table formats in a subject module's memory. The writers store the subject
// actions of one channel within the table's capacity (the entries its reader reads) and count
// what they had to leave out; the readers add the actions they find and report bad references as
// error lines of the module.

// Six-byte entries from start: initiator address, initiator mask, code, three parameters.
void WriteSixByteTable(TModule& module, TChannelActions& actions, int start, int size);
void ReadSixByteTable(TModule& module, TChannelActions& actions, int start, int size);

// groups groups of groupSize bytes; group k holds (address, OR of masks) pairs of code k. The
// codesElsewhere codes after the last group are kept by another table of the module (a dimmer's
// code pair table), so the grouped writer does not count them as left out.
void WriteGroupedTable(TModule& module, TChannelActions& actions, int start, int groups,
                       int groupSize, int codesElsewhere = 0);
void ReadGroupedTable(TModule& module, TChannelActions& actions, int start, int groups,
                      int groupSize);

// (address, mask) pairs of one code from start, parameters in parallel byte arrays.
struct TCodeTable {
    int start;
    bool withSecond;
    int secondStart;
    int firstStart;
    int code;
    int size;
};
void WriteCodeTable(TModule& module, TChannelActions& actions, const TCodeTable& table);
void ReadCodeTable(TModule& module, TChannelActions& actions, const TCodeTable& table);

}  // namespace kalmor
