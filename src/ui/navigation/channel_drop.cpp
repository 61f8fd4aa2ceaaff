/*
 * Decides whether dropping one tree channel onto another is accepted and, for a move, which of the
 * two becomes the action's subject and which its initiator. The tree model calls it once to offer
 * a drop and again to carry the drop out.
 */
#include "ui/navigation/channel_drop.h"

#include "model/channel.h"

namespace kalmor {

TDropDecision DecideDrop(TChannel* dragged, TChannel* target, TDropKind kind) {
    if (dragged == nullptr || target == nullptr || dragged == target) return {};
    if (kind == TDropKind::dkCopy) {
        const bool buttons = dragged->ChannelType() == TChannelType::chPushButton &&
                             target->ChannelType() == TChannelType::chPushButton;
        return {buttons, nullptr, nullptr};
    }
    const auto has = [](const TChannel* channel, TActionType role) {
        return channel->HasActionType(role);
    };
    const bool targetSubject = has(target, TActionType::atSubject);
    const bool targetInitiator = has(target, TActionType::atInitiator);
    const bool draggedSubject = has(dragged, TActionType::atSubject);
    const bool draggedInitiator = has(dragged, TActionType::atInitiator);
    if (!(targetInitiator && draggedSubject) && !(targetSubject && draggedInitiator)) return {};
    // The target is the one controlled, unless it can only control or the dragged channel
    // cannot.
    const bool swapped = (targetInitiator && !targetSubject) ||
                         (targetInitiator && targetSubject && !draggedInitiator);
    // Example: a target that can only initiate and a dragged channel that can be a subject are
    // swapped, so the dragged channel is the subject; when both can play both roles, the target
    // stays the subject.
    if (swapped) return {true, dragged, target};
    return {true, target, dragged};
}

}  // namespace kalmor
