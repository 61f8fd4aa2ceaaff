// The commands that carry the project to and from the modules: scanning the bus, reading and
// writing memory, synchronising, and writing changes as they are made.
#include <QCheckBox>
#include <QStandardItemModel>

#include "model/modules.h"
#include "project/application_settings.h"
#include "project/project.h"
#include "ui/config/module_operations.h"
#include "ui/main/application.h"
#include "ui/main/commands.h"
#include "ui/main/main_form.h"
#include "ui/main/message_service.h"
#include "ui/main/nav_tree_model.h"
#include "ui/workflows/memory_transfer_dialog.h"
#include "ui/workflows/synchronization_form.h"

namespace kalmor {

namespace {

// Shown when the box is ticked while connected, and again by WarnOfAutoWrite after a connection is
// made.
const QString kAutoWriteWarning = QStringLiteral(
    "Auto-write is enabled. Changes made while connected will be\nautomatically written to your "
    "modules.");

}  // namespace

void TMainForm::RegisterTransferCommands() {
    const auto connected = [this] { return Connected(); };
    const auto oneModule = [this] {
        // Also requires exactly one selected node, so Quick Read and Quick Write never work on a
        // multiple selection.
        return Connected() && selectedModule_ != nullptr && SelectedNodes().size() == 1;
    };
    commands_->Register({"actScan", "&Scan", QKeySequence(Qt::Key_F5), connected, {}, [this] {
                             StartScan(this, *project_, 0x00, 0xFF);
                         }});
    commands_->Register(
        {"actSynchronize", "&Sync..", QKeySequence(Qt::Key_F7), connected, {}, [this] {
             SynchronizeCommand();
         }});
    // Quick Read uses the backup mode, and Quick Write below uses the restore mode.
    commands_->Register({"actQuickRead",
                         "&Quick Read..",
                         QKeySequence(Qt::CTRL | Qt::Key_R),
                         oneModule,
                         {},
                         [this] { QuickTransfer(TTransferMode::tmBackup); }});
    commands_->Register({"actQuickWrite",
                         "&Quick Write",
                         QKeySequence(Qt::CTRL | Qt::Key_W),
                         oneModule,
                         {},
                         [this] { QuickTransfer(TTransferMode::tmRestore); }});

    autoWrite_ = new QCheckBox(QStringLiteral("Auto-write"), this);
    autoWrite_->setObjectName(QStringLiteral("chkAutoWrite"));
    // Starts from the stored setting. Qt emits clicked only for user clicks and not for
    // setChecked, so the handler below runs only on a real toggle.
    autoWrite_->setChecked(settings_.AutoWrite());
    connect(autoWrite_, &QCheckBox::clicked, this, [this](bool checked) {
        RunCommand([&] {
            settings_.SetAutoWrite(checked);
            // The warning is given only when auto-write is turned on while connected; turning it
            // off is silent.
            if (checked && Connected()) ShowWarning(kAutoWriteWarning);
        });
    });
    commands_->RegisterWidget(QStringLiteral("chkAutoWrite"), autoWrite_);
}

// Reads the check box and not the settings, though the two are kept in step by the click handler.
bool TMainForm::AutoWrite() const {
    return autoWrite_->isChecked();
}

// Removes every row. Transfers and syncs call it before they run, and RefreshActions fills it
// again afterwards.
void TMainForm::ClearActionsOverview() {
    actionsModel_->removeRows(0, actionsModel_->rowCount());
}

// Works on the selected module alone, with intelligent transfer off. Project errors and the
// overview are cleared first, so that they show only what this transfer leaves.
void TMainForm::QuickTransfer(TTransferMode mode) {
    TModule* module = selectedModule_;
    if (module == nullptr) return;
    project_->Errors().clear();
    ClearActionsOverview();
    TMemoryTransferDialog dialog(this);
    dialog.Modules().Add(module);
    dialog.SetMode(mode);
    dialog.SetIntelligentTransfer(false);
    Messages().ExecDialog(dialog);
    RefreshActions();
}

void TMainForm::SynchronizeCommand() {
    // Sync is refused while any module has an address warning, and nothing is cleared in that
    // case.
    if (HasAddressWarnings(project_->Modules())) {
        ShowError(
            QStringLiteral("Please fix any project warnings before performing "
                           "synchronization."));
        return;
    }
    project_->Errors().clear();
    ClearActionsOverview();
    TSynchronizationForm form(*project_, settings_, this);
    form.OnHelp = [this](int topic) { ShowHelp(topic); };
    // Each module among the selected nodes is checked in the form beforehand. Nodes that are not
    // modules give null and are skipped.
    for (const QModelIndex& node : SelectedNodes())
        if (TModule* module = treeModel_->ModuleOf(node)) form.CheckModule(module);
    Messages().ExecDialog(form);
    RefreshActions();
}

void TMainForm::WarnOfAutoWrite() {
    // Not from inside the transport's connect notification: a box there would run a modal loop
    // in the middle of the transport's own work.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Checked again when the queued call runs, since auto-write or the connection may have
            // changed in the meantime.
            if (AutoWrite() && Connected()) RunCommand([] { ShowWarning(kAutoWriteWarning); });
        },
        Qt::QueuedConnection);
}

}  // namespace kalmor
