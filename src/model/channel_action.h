#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <QString>
#include <QStringList>

#include "model/action_lists.h"
#include "model/module.h"

namespace kalmor {

class TChannel;
class TChannelActions;
class TModule;
class TModules;

// One action: the initiator channel makes the subject channel do the action with code Code.
// Its owner list is the subject's Actions; the initiator's Actions list it too. Every change of
// it is reported (the module's NotifyActionsChanged) with the subject, whose module stores it.
class TChannelAction {
public:
    static constexpr int kMaxParam = 255;

    TChannelAction(const TChannelAction&) = delete;
    TChannelAction& operator=(const TChannelAction&) = delete;

    TChannelActions* Owner() const { return owner_; }
    TChannel* Subject() const;
    TChannel* Initiator() const { return initiator_; }
    int Code() const { return code_; }
    void SetCode(int code) { Store(code_, code); }
    int Param1() const { return params_[0]; }
    int Param2() const { return params_[1]; }
    int Param3() const { return params_[2]; }
    void SetParam1(int value) { Store(params_[0], value); }
    void SetParam2(int value) { Store(params_[1], value); }
    void SetParam3(int value) { Store(params_[2], value); }
    // All three at once, with one notification at most (what a table reader stores).
    void SetParams(int param1, int param2, int param3) {
        if (param1 == params_[0] && param2 == params_[1] && param3 == params_[2]) return;
        params_[0] = param1;
        params_[1] = param2;
        params_[2] = param3;
        Changed();
    }

    // Throws EBusError, changing nothing, for null or a channel that cannot start actions.
    void SetInitiator(TChannel* channel);
    // Re-homes the action in the channel's list. Null is ignored; a channel that cannot be acted
    // on throws EBusError, changing nothing.
    void SetSubject(TChannel* channel);

    // "n. name" from the subject module's action list, or "n. INVALID ACTION".
    QString Text() const;

private:
    friend class TChannelActions;
    TChannelAction(TChannelActions* owner, int code);

    // Quiet when nothing changes.
    void Store(int& field, int value) {
        if (field == value) return;
        field = value;
        Changed();
    }
    void Changed() const;
    // SetInitiator without the notification.
    void MoveToInitiator(TChannel* channel);

    TChannelActions* owner_;
    TChannel* initiator_ = nullptr;
    int code_;
    int params_[3] = {0, 0, 0};
    bool leaving_ = false;  // being freed by ClearTogether
};

// An entry of one of the channel's action tables whose initiator the project does not hold (yet).
// It is kept as read and written back in its place, so reading a module into a project that lacks
// the initiators' modules never erases their actions from the module.
struct TUnresolvedEntry {
    int table = 0;     // memory index of the table's first byte: which table it belongs to
    int place = 0;     // entry index in a list table; the code (group) in a grouped table
    int location = 0;  // memory index of the entry's first byte
    int code = 0;
    std::uint8_t address = 0;
    std::uint8_t mask = 0;  // the mask byte; in a grouped pair the bits that did not resolve
    std::vector<std::uint8_t> raw;  // the entry's bytes as read (pair entries: then parameters)

    bool operator==(const TUnresolvedEntry&) const = default;
};

// Every action a channel takes part in, as subject or as initiator. An action sits in two of these
// lists and belongs to its subject's; the deleting operations take it out of both before freeing
// it, so neither side is left with a dangling pointer.
class TChannelActions {
public:
    explicit TChannelActions(TChannel* channel) : channel_(channel), module_(channel->Module()) {}
    TChannelActions(const TChannelActions&) = delete;
    TChannelActions& operator=(const TChannelActions&) = delete;
    ~TChannelActions();

    TChannel* Channel() const { return channel_; }
    int Count() const { return static_cast<int>(items_.size()); }
    // Throws ERangeError outside 0..Count-1.
    TChannelAction* Items(int index) const;
    bool Contains(const TChannelAction* action) const;

    // The last action of the list started by initiator; null if none.
    TChannelAction* FindByInitiator(const TChannel* initiator) const;
    // Changes the code of the action from initiator on this channel, or creates it.
    TChannelAction* AddOrUpdate(TChannel* initiator, int code);
    void Attach(TChannelAction* action);
    // Takes the action out of the list without freeing it.
    void Detach(TChannelAction* action);
    // Frees the action when this channel is its subject (removing it from both lists).
    void Delete(TChannelAction* action);
    // Delete through the action's owner list.
    static void DeleteAction(TChannelAction* action);
    // Frees every action the channel takes part in, and forgets its unresolved entries.
    void Clear();
    // Clear of every list given, at once: an action between two of them is not searched for in
    // either list, which for a whole project saves a search per action. Each list whose stored
    // actions went is reported once.
    static void ClearTogether(const std::vector<TChannelActions*>& lists);
    // Frees the actions whose subject is this channel, and forgets the unresolved entries; those
    // it only initiates stay.
    void ClearSubjectActions();
    // Makes target's channel an initiator, with the same code, of every subject in this list;
    // returns the number of actions of target.
    int CopyTo(TChannelActions& target) const;

    // The channel's table entries that named no initiator when they were read, in reading order.
    // They are written back, so they count as the channel's stored actions.
    const std::vector<TUnresolvedEntry>& Unresolved() const { return unresolved_; }
    // Adds an entry; one read before at the same memory location is replaced (a table read twice
    // through two views keeps one entry).
    void KeepUnresolved(TUnresolvedEntry entry);
    void ClearUnresolved();

    std::vector<TChannelAction*>::const_iterator begin() const { return items_.begin(); }
    std::vector<TChannelAction*>::const_iterator end() const { return items_.end(); }

private:
    friend class TChannelAction;
    void Append(TChannelAction* action);
    // Takes the action, which this list owns, out of both lists and frees it; no notification.
    void Free(TChannelAction* action);
    // The actions stored with this channel changed.
    void Changed() const;
    // A bit per hashed initiator, set whenever an action of that initiator joins the list and
    // cleared only when the list is empty: a clear bit proves FindByInitiator finds nothing.
    // Reading a module's action table looks up every initiator before it adds the action.
    static std::size_t InitiatorBit(const TChannel* initiator);
    void NoteInitiator(const TChannel* initiator);

    TChannel* channel_;
    TModule* module_;  // the channel's, for good: the change check runs for every action read
    std::vector<TChannelAction*> items_;
    std::bitset<256> initiators_;
    std::vector<TUnresolvedEntry> unresolved_;
    bool together_ = false;  // one of the lists ClearTogether is clearing
    bool touched_ = false;   // ClearTogether took stored actions from it
};

// Inline, as the setters that call them: decoding a module reaches them for every action it
// reads, only to find the module holding its notifications.
inline void TChannelActions::Changed() const {
    if (module_ != nullptr) module_->NotifyActionsChanged(channel_);
}

inline void TChannelAction::Changed() const {
    if (owner_ != nullptr) owner_->Changed();
}

// Frees every action any channel of the module takes part in, on either side.
void ClearAllActions(TModule* module);

// Lets button switch every output channel of the relay and dimmer modules of modules all on
// (or all off).
void AddAllOnOff(const TModules& modules, TChannel* button, bool allOff);

// The action list that names the action's code: its subject module's (none without a module).
TActionList ActionListOf(const TChannelAction& action);

// "n. name" for code from the texts of an action list (ActionTexts), with the name's "%d"s
// filled in; the list depends on the subject module's type and build, so the caller picks it.
QString ActionText(const QStringList& texts, int code, int param1, int param2, int param3);

}  // namespace kalmor
