/*
 * Links an initiator channel to a subject channel through a TChannelAction, which is owned by the
 * subject's TChannelActions list and also listed in the initiator's list. AddOrUpdate reuses the
 * initiator's action on the subject or builds a new one, registers it with the initiator, then
 * appends it to the owner. SetSubject, Attach and SetInitiator move an action by detaching it from
 * one list before appending it to another. Delete, Free and ClearTogether take an action out of
 * both lists before freeing it. Each change reaches the subject module through Changed, and a
 * per-list bitset of hashed initiators lets a lookup skip lists the initiator never joined.
 */
#include "model/channel_action.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "bus/bus_error.h"
#include "model/action_lists.h"
#include "model/channel.h"
#include "model/errors.h"
#include "model/helpers.h"
#include "model/module.h"
#include "model/module_type.h"
#include "model/modules.h"

namespace kalmor {
namespace {

// Removes every copy, not only the first. An action whose initiator is also its subject sits twice
// in one list, and this removes both copies.
void EraseAll(std::vector<TChannelAction*>& items, const TChannelAction* action) {
    std::erase(items, action);
}

struct AllOnOffCodes {
    int on;
    int off;
};

// The all-on and all-off codes of the relay and dimmer modules; none for other types.
std::optional<AllOnOffCodes> AllOnOffCodesOf(const TModule& module) {
    // The build is compared as a hex number. A KXREL4 of build 0x1024 gets {1, 0} and one of build
    // 0x1025 gets {5, 1}.
    switch (module.TypeId()) {
        case TModuleType::KXREL1:
        case TModuleType::KXDIM1:
        case TModuleType::KXLDM1:
        case TModuleType::KXUNV1:
            return AllOnOffCodes{1, 0};
        case TModuleType::KXREL4:
            // From build 1025h a KXREL4 speaks the extended relay list.
            return module.Build() >= 0x1025 ? AllOnOffCodes{5, 1} : AllOnOffCodes{1, 0};
        case TModuleType::KXVRL4:
        case TModuleType::KXPRL4:
            return AllOnOffCodes{5, 1};
        default:
            return std::nullopt;
    }
}

}  // namespace

// The action starts with no initiator and in no list. The caller must give it an initiator and
// append it.
TChannelAction::TChannelAction(TChannelActions* owner, int code) : owner_(owner), code_(code) {}

// The subject is read through the owner list, so re-homing owner_ is what changes the subject.
TChannel* TChannelAction::Subject() const {
    return owner_->Channel();
}

// Setting the same channel again returns quietly, with no list edit and no notification.
void TChannelAction::SetInitiator(TChannel* channel) {
    if (channel == initiator_) return;
    MoveToInitiator(channel);
    Changed();
}

void TChannelAction::MoveToInitiator(TChannel* channel) {
    // This check comes before any list is touched, so a throw leaves the action where it was.
    if (channel == nullptr || !channel->HasActionType(TActionType::atInitiator))
        throw EBusError("Failed to set initiator. Channel does not have the initiator type.");
    if (initiator_ != nullptr) initiator_->Actions().Detach(this);
    initiator_ = channel;
    // The owner's bitset must learn the new initiator even though the action is already in the
    // owner's list. Otherwise FindByInitiator could return null for it.
    if (owner_ != nullptr) owner_->NoteInitiator(channel);
    channel->Actions().Append(this);
}

void TChannelAction::SetSubject(TChannel* channel) {
    if (channel == nullptr || channel == Subject()) return;
    if (!channel->HasActionType(TActionType::atSubject))
        throw EBusError("Failed to set subject. Channel does not have the subject type.");
    // Detach comes before Append, and both lists are notified, because the action leaves one
    // channel's stored actions and joins another's. The initiator does not change.
    TChannelActions* previous = owner_;
    TChannelActions* next = &channel->Actions();
    previous->Detach(this);
    owner_ = next;
    next->Append(this);
    previous->Changed();
    next->Changed();
}

QString TChannelAction::Text() const {
    return ActionText(ActionTexts(ActionListOf(*this)), code_, params_[0], params_[1], params_[2]);
}

TActionList ActionListOf(const TChannelAction& action) {
    const TModule* module = action.Subject()->Module();
    return module != nullptr ? ModuleActionList(module->TypeId(), module->Build())
                             : TActionList::alNone;
}

// A code outside the list gives its 1-based number, for example code 7 with five texts gives "8.
// INVALID ACTION". For a text "Dim %d" and param1 40 the result is "Dim 40". The search resumes
// after the inserted digits, so a fourth "%d" stays as written.
QString ActionText(const QStringList& texts, int code, int param1, int param2, int param3) {
    if (code < 0 || code >= texts.size()) return QStringLiteral("%1. INVALID ACTION").arg(code + 1);
    QString text = texts[code];  // shared: most names take no parameter
    // Each "%d" takes the next parameter; names without one ignore them.
    const int params[] = {param1, param2, param3};
    qsizetype at = 0;
    for (int param : params) {
        at = text.indexOf(QLatin1String("%d"), at);
        if (at < 0) break;
        const QString value = QString::number(param);
        text.replace(at, 2, value);
        at += value.size();
    }
    return text;
}

// This frees the actions the channel only initiates as well, so no other list keeps a pointer to
// them.
TChannelActions::~TChannelActions() {
    Clear();
}

TChannelAction* TChannelActions::Items(int index) const {
    if (index < 0 || index >= Count()) throw ERangeError("Action index out of bounds");
    return items_[static_cast<size_t>(index)];
}

bool TChannelActions::Contains(const TChannelAction* action) const {
    return std::find(items_.begin(), items_.end(), action) != items_.end();
}

// The pointer value is multiplied by a fixed 64-bit constant and the top 8 bits are kept, giving
// 0..255 to match the bitset. Two channels may share a bit, so a set bit only allows a match.
std::size_t TChannelActions::InitiatorBit(const TChannel* initiator) {
    const auto key = reinterpret_cast<std::uintptr_t>(initiator);
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 56);
}

void TChannelActions::NoteInitiator(const TChannel* initiator) {
    if (initiator != nullptr) initiators_.set(InitiatorBit(initiator));
}

void TChannelActions::Append(TChannelAction* action) {
    // Lists that hold any action mostly hold a few: skip the first doublings.
    if (items_.capacity() == 0) items_.reserve(8);
    items_.push_back(action);
    NoteInitiator(action->Initiator());
}

TChannelAction* TChannelActions::FindByInitiator(const TChannel* initiator) const {
    // A null initiator skips the filter, because null never sets a bit. The scan runs from the
    // back so that the last action from the initiator wins.
    if (initiator != nullptr && !initiators_.test(InitiatorBit(initiator))) return nullptr;
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if ((*it)->Initiator() == initiator) return *it;
    }
    return nullptr;
}

// An existing action only changes its code, which notifies only if the code differs. A new one is
// held by unique_ptr until MoveToInitiator succeeds, and is released once both lists hold it. It
// is reported once here, because MoveToInitiator itself is quiet.
TChannelAction* TChannelActions::AddOrUpdate(TChannel* initiator, int code) {
    if (TChannelAction* existing = FindByInitiator(initiator)) {
        existing->SetCode(code);
        return existing;
    }
    auto action = std::unique_ptr<TChannelAction>(new TChannelAction(this, code));
    action->MoveToInitiator(initiator);  // may throw: nothing is listed yet
    Append(action.get());
    Changed();
    return action.release();
}

// When the action's initiator is this list's channel, it is only appended and its owner stays.
// Otherwise it is re-homed as SetSubject does, but without the subject-type check.
void TChannelActions::Attach(TChannelAction* action) {
    if (action->Initiator() == channel_) {
        Append(action);
        return;
    }
    if (action->owner_ == this) return;
    TChannelActions* previous = action->owner_;
    previous->Detach(action);
    action->owner_ = this;
    Append(action);
    previous->Changed();
    Changed();
}

void TChannelActions::Detach(TChannelAction* action) {
    // Only the last copy is removed. The reverse iterator is turned back into a forward one
    // through std::next(it).base().
    auto it = std::find(items_.rbegin(), items_.rend(), action);
    if (it != items_.rend()) items_.erase(std::next(it).base());
}

void TChannelActions::Delete(TChannelAction* action) {
    // Only the owner list may delete, and a call from any other list is ignored.
    if (action == nullptr || action->owner_ != this) return;
    Free(action);
    Changed();
}

void TChannelActions::Free(TChannelAction* action) {
    if (action->Initiator() != nullptr) EraseAll(action->Initiator()->Actions().items_, action);
    EraseAll(items_, action);
    delete action;
}

void TChannelActions::DeleteAction(TChannelAction* action) {
    if (action != nullptr) action->Owner()->Delete(action);
}

void TChannelActions::Clear() {
    ClearTogether({this});
}

// together_ marks lists that will be emptied wholesale, so their items are never searched per
// action. leaving_ queues an action met from both of its lists only once. touch collects each
// owner list, and each list with unresolved entries, so each is reported once. Actions are deleted
// only after every list is emptied, so no loop reads a freed action. touched_ is reset before
// Changed so that the next call starts clean.
void TChannelActions::ClearTogether(const std::vector<TChannelActions*>& lists) {
    for (TChannelActions* list : lists) list->together_ = true;
    std::vector<TChannelAction*> going;
    std::vector<TChannelActions*> touched;
    const auto touch = [&touched](TChannelActions* list) {
        if (list->touched_) return;
        list->touched_ = true;
        touched.push_back(list);
    };
    for (TChannelActions* list : lists) {
        if (!list->unresolved_.empty()) touch(list);
        for (TChannelAction* action : list->items_) {
            if (action->leaving_) continue;  // met in its other list already
            action->leaving_ = true;
            going.push_back(action);
            touch(action->owner_);
            TChannelActions* sides[] = {action->owner_, action->initiator_ != nullptr
                                                            ? &action->initiator_->Actions()
                                                            : nullptr};
            for (TChannelActions* side : sides) {
                if (side == nullptr || side->together_) continue;
                if (const auto found = std::find(side->items_.begin(), side->items_.end(), action);
                    found != side->items_.end())
                    side->items_.erase(found);
            }
        }
    }
    for (TChannelActions* list : lists) {
        list->items_.clear();
        list->initiators_.reset();
        list->unresolved_.clear();
        list->together_ = false;
    }
    for (TChannelAction* action : going) delete action;
    for (TChannelActions* list : touched) {
        list->touched_ = false;
        list->Changed();
    }
}

void TChannelActions::ClearSubjectActions() {
    // Dropping unresolved entries counts as a change too. The loop walks a copy because Free edits
    // items_, and it skips actions this channel only initiates.
    bool changed = !unresolved_.empty();
    const std::vector<TChannelAction*> items = items_;
    for (TChannelAction* action : items) {
        if (action->owner_ != this) continue;
        Free(action);
        changed = true;
    }
    unresolved_.clear();
    if (changed) Changed();
}

void TChannelActions::KeepUnresolved(TUnresolvedEntry entry) {
    // Entries are matched by location alone, and a later read replaces the earlier one.
    auto same = std::find_if(unresolved_.begin(), unresolved_.end(),
                             [&](const auto& kept) { return kept.location == entry.location; });
    if (same != unresolved_.end())
        *same = std::move(entry);
    else
        unresolved_.push_back(std::move(entry));
    Changed();
}

void TChannelActions::ClearUnresolved() {
    if (unresolved_.empty()) return;
    unresolved_.clear();
    Changed();
}

int TChannelActions::CopyTo(TChannelActions& target) const {
    // Copy: when target is a subject of this list, its list grows while we walk.
    const std::vector<TChannelAction*> items = items_;
    // Each subject gets AddOrUpdate, so an action target already starts there has its code updated
    // rather than a second one added. The count returned includes target's earlier actions.
    for (TChannelAction* action : items)
        action->Subject()->Actions().AddOrUpdate(target.Channel(), action->Code());
    return target.Count();
}

void ClearAllActions(TModule* module) {
    if (module == nullptr) return;
    // Each channel's Clear notifies on its own.
    for (const auto& channel : module->Channels()) channel->Actions().Clear();
}

// If button lacks the initiator type, the first new action throws EBusError and the actions added
// before it stay. A channel gets an action only if it is not local and has the initiator type.
void AddAllOnOff(const TModules& modules, TChannel* button, bool allOff) {
    for (TModule* module : modules) {
        const std::optional<AllOnOffCodes> codes = AllOnOffCodesOf(*module);
        if (!codes) continue;
        for (const auto& channel : module->Channels()) {
            if (channel->Local() || !channel->HasActionType(TActionType::atInitiator)) continue;
            channel->Actions().AddOrUpdate(button, allOff ? codes->off : codes->on);
        }
    }
}

}  // namespace kalmor
