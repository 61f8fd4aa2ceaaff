#include "model/module.h"

// The memory transfer engine lives here: its state, its timer and the reply handlers. Until it
// arrives a module ignores memory replies and the tick does nothing.

namespace kalmor {

void TModule::HandleMemoryData(const TPacket&) {}

void TModule::HandleMemoryBlock(const TPacket&) {}

void TModule::TransferTimerTick() {}

}  // namespace kalmor
