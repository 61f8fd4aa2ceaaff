/*
 * Adds the transfer commands and the auto-write check box to the workbench through one feature
 * object. Scan, Sync and the quick read and write are registered in the command table, each
 * enabled by a test on the connection or the selection; each opens a modal window. Auto-write
 * follows the project-changed event and writes every changed module while connected. A bus link on
 * both transports gives a warning after connecting when auto-write is on.
 */
#include "ui/transfer/transfer_feature.h"

#include <QCheckBox>
#include <QMainWindow>

#include "bus/link_handle.h"
#include "bus/serial_bus.h"
#include "bus/tcp_bus.h"
#include "model/modules.h"
#include "project/application_settings.h"
#include "project/project.h"
#include "ui/frame/application.h"
#include "ui/frame/commands.h"
#include "ui/frame/message_service.h"
#include "ui/frame/workbench.h"
#include "ui/transfer/memory_transfer_dialog.h"
#include "ui/transfer/module_operations.h"
#include "ui/transfer/synchronization_form.h"

namespace kalmor {
namespace {

const QString kAutoWriteWarning = QStringLiteral(
    "Auto-write is enabled. Changes made while connected will be\nautomatically written to your "
    "modules.");

class TTransferFeature : public QObject, public TFeature {
public:
    explicit TTransferFeature(TWorkbench& workbench) : workbench_(workbench) {
        RegisterCommands();
        RegisterAutoWrite();
        workbench_.Follow(TWorkbenchEvent::weProjectChanged, [this] { WriteChanges(); });
        // Told once connected, after the transport's own notification has returned.
        busLink_.OnConnect = [this](TAbstractBus*) {
            // Both conditions are tested when the queued call runs, not when the transport
            // reported, so a connection already lost or auto-write already unticked by then shows
            // nothing.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (AutoWrite() && workbench_.Connected())
                        RunCommand([] { ShowWarning(kAutoWriteWarning); });
                },
                Qt::QueuedConnection);
        };
        TProject& project = workbench_.Project();
        serialLinked_.Attach(project.SerialBus(), &busLink_);
        tcpLinked_.Attach(project.TcpBus(), &busLink_);
    }

private:
    bool AutoWrite() const { return autoWrite_->isChecked(); }

    void WriteChanges() {
        // Runs on every project change; while connected with auto-write on, the write window opens
        // each time, even when no module differs.
        if (workbench_.Connected() && AutoWrite())
            WriteAllModules(&workbench_.Window(), workbench_.Project());
    }

    void RegisterCommands() {
        TCommandTable& commands = workbench_.Commands();
        const auto connected = [this] { return workbench_.Connected(); };
        // Quick read and write need exactly one selected node, and that node must resolve to a
        // module.
        const auto oneModule = [this] {
            return workbench_.Connected() && workbench_.SelectedModule() != nullptr &&
                   workbench_.Selection().nodes == 1;
        };
        commands.Register({"actScan", "&Scan", QKeySequence(Qt::Key_F5), connected, {}, [this] {
                               StartScan(&workbench_.Window(), workbench_.Project(), 0x00, 0xFF);
                           }});
        commands.Register(
            {"actSynchronize", "&Sync..", QKeySequence(Qt::Key_F7), connected, {}, [this] {
                 Synchronize();
             }});
        commands.Register({"actQuickRead",
                           "&Quick Read..",
                           QKeySequence(Qt::CTRL | Qt::Key_R),
                           oneModule,
                           {},
                           [this] { QuickTransfer(TTransferMode::tmBackup); }});
        commands.Register({"actQuickWrite",
                           "&Quick Write",
                           QKeySequence(Qt::CTRL | Qt::Key_W),
                           oneModule,
                           {},
                           [this] { QuickTransfer(TTransferMode::tmRestore); }});
    }

    void RegisterAutoWrite() {
        TApplicationSettings& settings = workbench_.Settings();
        // Parented to the main window, which owns it; RegisterWidget makes it known to the command
        // table by name.
        autoWrite_ = new QCheckBox(QStringLiteral("Auto-write"), &workbench_.Window());
        autoWrite_->setObjectName(QStringLiteral("chkAutoWrite"));
        autoWrite_->setChecked(settings.AutoWrite());
        // settings refers to the workbench's settings object, not a local, so capturing it by
        // reference stays valid for the slot.
        connect(autoWrite_, &QCheckBox::clicked, this, [this, &settings](bool checked) {
            RunCommand([&] {
                // Stored before the warning, so if storing throws, no warning is shown.
                settings.SetAutoWrite(checked);
                if (checked && workbench_.Connected()) ShowWarning(kAutoWriteWarning);
            });
        });
        workbench_.Commands().RegisterWidget(QStringLiteral("chkAutoWrite"), autoWrite_);
    }

    void QuickTransfer(TTransferMode mode) {
        TModule* module = workbench_.SelectedModule();
        if (module == nullptr) return;
        // Cleared first, so afterwards Errors holds only what this transfer left unfinished.
        workbench_.Project().Errors().clear();
        TMemoryTransferDialog dialog(&workbench_.Window());
        dialog.Modules().Add(module);
        dialog.SetMode(mode);
        // A quick write always sends the whole image, whatever the stored changed-only setting
        // says.
        dialog.SetIntelligentTransfer(false);
        Messages().ExecDialog(dialog);
        workbench_.RefreshActions();
    }

    void Synchronize() {
        TProject& project = workbench_.Project();
        // Address warnings block synchronising before anything is cleared or any window opens.
        if (HasAddressWarnings(project.Modules())) {
            ShowError(
                QStringLiteral("Please fix any project warnings before performing "
                               "synchronization."));
            return;
        }
        project.Errors().clear();
        TSynchronizationForm form(project, workbench_.Settings(), &workbench_.Window());
        // Modules selected in the workbench start ticked in the form.
        for (TModule* module : workbench_.Selection().modules) form.CheckModule(module);
        Messages().ExecDialog(form);
        workbench_.RefreshActions();
    }

    TWorkbench& workbench_;
    QCheckBox* autoWrite_ = nullptr;
    TBusLink busLink_;
    TLinkHandle<TAbstractBus, TBusLink> serialLinked_;
    TLinkHandle<TAbstractBus, TBusLink> tcpLinked_;
};

}  // namespace

void RegisterTransfer(TWorkbench& workbench) {
    // The workbench takes ownership of the feature, together with its bus link and the check box
    // handler.
    workbench.AddFeature(std::make_unique<TTransferFeature>(workbench));
}

}  // namespace kalmor
