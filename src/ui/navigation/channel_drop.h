#pragma once

namespace kalmor {

class TChannel;

enum class TDropKind { dkCopy, dkMove };

// What dropping one channel onto another in the tree would do. A copy drop gives the target
// the dragged button's actions (the target becomes their initiator); a move drop creates an
// action between the two, with the roles chosen here.
struct TDropDecision {
    bool accepted = false;
    TChannel* subject = nullptr;    // move drops only
    TChannel* initiator = nullptr;  // move drops only
};

TDropDecision DecideDrop(TChannel* dragged, TChannel* target, TDropKind kind);

}  // namespace kalmor
