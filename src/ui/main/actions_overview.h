#pragma once

#include <vector>

class QStandardItemModel;

namespace kalmor {

class TChannel;

// The rows of the actions overview for the channels the selected nodes contribute, in order: per
// channel with actions, a group of the actions it is subject of, then a group of those it
// starts, each action under it as the other party and the action's text. Groups without rows
// are left out. An action row keeps its action (TChannelAction*) in Qt::UserRole; the model
// must be emptied before an action goes.
void FillActionsOverview(QStandardItemModel& model, const std::vector<const TChannel*>& channels);

}  // namespace kalmor
