/*
 * Helpers shared by the transfer commands: a text for a channel's last reported state, a scan of
 * an address range in the scan window, and a write of every module whose encoded image changed, in
 * the transfer window. Each of the two actions builds its window on the stack and returns the
 * result of the message service's modal run.
 */
#include "ui/transfer/module_operations.h"

#include "model/channel.h"
#include "model/families/blinds_ir.h"
#include "model/families/buttons.h"
#include "model/families/dimmers.h"
#include "model/families/relays.h"
#include "model/families/temp_sensor.h"
#include "project/project.h"
#include "ui/frame/message_service.h"
#include "ui/transfer/memory_transfer_dialog.h"
#include "ui/transfer/scan_progress_dialog.h"

namespace kalmor {

QString ChannelStateText(const TChannel& channel) {
    switch (channel.ChannelType()) {
        case TChannelType::chPushButton:
            // Each case checks the dynamic type as well as the reported channel type, so a channel
            // whose class does not match falls through to the empty text, just as a controller
            // does.
            if (const auto* button = dynamic_cast<const TPushButton*>(&channel))
                return ButtonStateText(button->State());
            break;
        case TChannelType::chSensor:
            if (const auto* sensor = dynamic_cast<const TSensor*>(&channel))
                return QString::number(sensor->Temperature(), 'f', 1) + QStringLiteral("\u00B0C");
            break;
        case TChannelType::chRelay:
            if (const auto* relay = dynamic_cast<const TRelay*>(&channel))
                return RelayStateText(relay->State());
            break;
        case TChannelType::chBlind:
            if (const auto* blind = dynamic_cast<const TBlind*>(&channel))
                return BlindStateText(blind->State());
            break;
        case TChannelType::chDimmer:
            if (const auto* dimmer = dynamic_cast<const TDimmer*>(&channel))
                return DimValueText(dimmer->Value());
            break;
        case TChannelType::chController:
            break;
    }
    return {};
}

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
        // Encoding comes first so ChangedCount reflects the current settings; a module with no
        // changed bytes stays out of the list.
        module->EncodeMemory();
        if (module->Memory().ChangedCount() > 0) dialog.Modules().Add(module);
    }
    dialog.SetMode(TTransferMode::tmRestore);
    dialog.SetIntelligentTransfer(true);
    return Messages().ExecDialog(dialog);
}

}  // namespace kalmor
