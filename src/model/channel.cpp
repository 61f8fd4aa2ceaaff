/*
 * Implements channels, their owning list and change links. A TChannel and a TChannelLink each keep
 * pointers to the other, and every add, remove or destruction edits both sides so neither keeps a
 * freed pointer. TChannels owns its channels, numbers them from 1 as they are added or set, and
 * keeps a lazily built table of initiators by mask. Changed drops that table on every structural
 * or action-type change. NotifyChange passes a channel's state to its links, then its own handler,
 * then the manager.
 */
#include "model/channel.h"

#include <algorithm>

#include "bus/bus_error.h"
#include "bus/command_names.h"
#include "model/channel_action.h"
#include "model/errors.h"
#include "model/kalmor.h"
#include "model/module.h"

namespace kalmor {

TChannelLink::~TChannelLink() {
    // Copy: RemoveLink edits channels_.
    const std::vector<TChannel*> channels = channels_;
    // Each RemoveLink also drops the channel's pointer to this link, so no channel is left calling
    // a freed link.
    for (TChannel* channel : channels) channel->RemoveLink(this);
}

TChannel::TChannel(TChannels* list, TChannelType type, std::uint8_t mask)
    : list_(list), type_(type), mask_(mask), actions_(std::make_unique<TChannelActions>(this)) {}

void TChannel::SetActionTypes(TActionTypes types) {
    actionTypes_ = types;
    // Action types decide which channels the list's initiator table holds, so the table must be
    // rebuilt.
    if (list_ != nullptr) list_->Changed();
}

TChannel::~TChannel() {
    actions_->Clear();
    // Only the links' side needs editing, because this channel's own links_ goes away with it.
    for (TChannelLink* link : links_) std::erase(link->channels_, this);
}

TModule* TChannel::Module() const {
    return list_ != nullptr ? list_->Module() : nullptr;
}

void TChannel::SetName(const QString& name) {
    // A stored name is cut to 15 characters before the comparison, so a longer name with the same
    // first 15 characters counts as no change.
    QString stored = nameStored_ ? name.left(kMaxNameLength) : name;
    if (stored == name_) return;
    name_ = std::move(stored);
    if (TModule* module = Module()) module->NotifyChanged();
}

QString TChannel::StoredNameProblem(const QString& name) {
    if (name.size() > kMaxNameLength)
        return QStringLiteral("The name has %1 characters; the module stores at most %2.")
            .arg(name.size())
            .arg(kMaxNameLength);
    for (const QChar c : name) {
        // Names are 8-bit in module memory, and the byte FF ends them.
        if (c.unicode() < 0xFF) continue;
        // For example, code 0x3A9 is shown as "U+03A9": hexadecimal, upper case, padded to four
        // digits.
        const QString shown = QStringLiteral("U+%1").arg(
            QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
        // 0xFF is itself Latin-1 but is refused as the name terminator; anything above it has no
        // Latin-1 byte at all.
        return c.unicode() == 0xFF
                   ? QStringLiteral(
                         "The module cannot store the character %1: its byte ends a name.")
                         .arg(shown)
                   : QStringLiteral(
                         "The module cannot store the character %1; a name holds "
                         "Latin-1 characters only.")
                         .arg(shown);
    }
    return QString();
}

QString TChannel::DisplayName() const {
    return QStringLiteral("%1 (CH%2)").arg(name_).arg(index_);
}

void TChannel::AddLink(TChannelLink* link) {
    // A null link is ignored; a link added twice is listed twice on both sides, and each
    // RemoveLink undoes one of them.
    if (link == nullptr) return;
    links_.push_back(link);
    link->channels_.push_back(this);
}

void TChannel::RemoveLink(TChannelLink* link) {
    auto it = std::find(links_.begin(), links_.end(), link);
    if (it == links_.end()) return;
    links_.erase(it);
    auto back = std::find(link->channels_.begin(), link->channels_.end(), this);
    if (back != link->channels_.end()) link->channels_.erase(back);
}

void TChannel::NotifyChange() {
    // A handler may remove links (a dialog closing), so walk a copy and skip removed ones.
    const std::vector<TChannelLink*> links = links_;
    for (TChannelLink* link : links) {
        if (std::find(links_.begin(), links_.end(), link) == links_.end()) continue;
        if (link->OnChange) link->OnChange(this);
    }
    if (OnChange) OnChange(this);
    TModule* module = Module();
    // The manager is reached through the module, so a channel without one tells only its links and
    // its own handler.
    if (TKalmor* manager = module != nullptr ? module->Kalmor() : nullptr)
        manager->NotifyChannelStatus(this);
}

void TChannel::SendToModule(const TPacket& packet) {
    TModule* module = Module();
    if (module == nullptr)
        throw EBusError("Unable to send. Bus not attached or not in networked mode.");
    module->SendPacket(packet);
}

void TChannel::HandlePacket(const TPacket&) {}

void TChannel::RequestStatus() {
    TPacket packet;
    packet.SetPriority(TPriority::kpLow);
    // Without a module the address falls back to 0, but SendToModule then throws before anything
    // is sent.
    packet.SetAddress(Module() != nullptr ? Module()->Address() : 0);
    packet.SetDataSize(2);
    packet.SetCommand(cmd::kStatusRequest);
    packet.SetData(1, mask_);
    SendToModule(packet);
}

void TChannel::ResetChannel() {
    actions_->Clear();
}

void TChannel::SendSettings() {}

bool TChannel::IsActive() const {
    return false;
}

TController::TController(TChannels* list, std::uint8_t mask)
    : TChannel(list, TChannelType::chController, mask) {}

TChannels::~TChannels() {
    Clear();
}

TChannel* TChannels::Items(int index) const {
    if (index < 0 || index >= Count()) throw ERangeError("Channel index out of bounds");
    return items_[static_cast<size_t>(index)].get();
}

std::unique_ptr<TChannel> TChannels::SetItems(int index, std::unique_ptr<TChannel> channel) {
    if (index < 0 || index >= Count()) throw ERangeError("Channel index out of bounds");
    Changed();
    // A null channel leaves an empty slot, which FindChannel and AnyHasActionType both skip.
    if (channel) channel->SetIndex(index + 1);
    std::swap(items_[static_cast<size_t>(index)], channel);
    return channel;
}

std::unique_ptr<TChannel> TChannels::Remove(TChannel* channel) {
    auto it = std::find_if(items_.begin(), items_.end(),
                           [channel](const auto& item) { return item.get() == channel; });
    if (it == items_.end()) return nullptr;
    Changed();
    std::unique_ptr<TChannel> taken = std::move(*it);
    // Channels after the removed one keep their old Index; only adding and SetItems assign
    // numbers.
    items_.erase(it);
    return taken;
}

void TChannels::AddChannel(std::unique_ptr<TChannel> channel) {
    Changed();
    // Count is read before the push, so the first channel gets Index 1.
    channel->SetIndex(Count() + 1);
    items_.push_back(std::move(channel));
}

void TChannels::Clear() {
    // Channels go one at a time so each finds the others still in place while it frees its
    // actions.
    while (!items_.empty()) {
        std::unique_ptr<TChannel> last = std::move(items_.back());
        items_.pop_back();
        // The table is dropped before the reset, so it never points at the channel being freed.
        Changed();
        last.reset();
    }
    Changed();
}

TChannel* TChannels::FindChannel(std::uint8_t mask, TActionType type) const {
    if (type == TActionType::atInitiator) {
        if (!initiatorsByMask_) {
            // Built on the first initiator lookup after a change. When several initiators share a
            // mask, later ones overwrite earlier ones, so the last wins, as in the subject search
            // below.
            initiatorsByMask_ = std::make_unique<std::array<TChannel*, 256>>();
            initiatorsByMask_->fill(nullptr);
            for (const auto& channel : items_) {
                if (channel && channel->HasActionType(type))
                    (*initiatorsByMask_)[channel->Mask()] = channel.get();
            }
        }
        // A uint8_t mask always lands inside the 256 entries.
        return (*initiatorsByMask_)[mask];
    }
    // The last that matches: from the end, the first.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        const auto& channel = *it;
        if (channel && channel->Mask() == mask && channel->HasActionType(type))
            return channel.get();
    }
    return nullptr;
}

bool TChannels::AnyHasActionType(TActionType type) const {
    return std::any_of(items_.begin(), items_.end(), [type](const auto& channel) {
        return channel && channel->HasActionType(type);
    });
}

TChannel* FindModuleChannel(const TModule* module, std::uint8_t mask, TActionType type) {
    return module != nullptr ? module->Channels().FindChannel(mask, type) : nullptr;
}

}  // namespace kalmor
