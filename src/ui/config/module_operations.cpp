/*
 * Runs module-wide work through modal dialogs and returns each dialog's result. StartScan forgets
 * earlier detections before scanning from the first to the last address. WriteAllModules encodes
 * every module and queues only modules whose memory changed, for a restore.
 */
#include "ui/config/module_operations.h"

#include "project/project.h"
#include "ui/main/message_service.h"
#include "ui/workflows/memory_transfer_dialog.h"
#include "ui/workflows/scan_progress_dialog.h"

namespace kalmor {

int StartScan(QWidget* owner, TProject& project, std::uint8_t first, std::uint8_t last) {
    project.Modules().ClearDetected();
    TScanProgressDialog dialog(project, owner);
    dialog.SetFirst(first);
    dialog.SetLast(last);
    return Messages().ExecDialog(dialog);
}

int WriteAllModules(QWidget* owner, TProject& project) {
    TMemoryTransferDialog dialog(owner);
    for (TModule* module : project.Modules()) {
        module->EncodeMemory();
        if (module->Memory().ChangedCount() > 0) dialog.Modules().Add(module);
    }
    dialog.SetMode(TTransferMode::tmRestore);
    dialog.SetIntelligentTransfer(true);
    return Messages().ExecDialog(dialog);
}

}  // namespace kalmor
