/*
 * Shows the project's modules as a checklist in address order and runs a read or a write of the
 * ticked ones in a transfer window, after a warning the user must confirm. Read and Write follow
 * the connection through one bus link attached to both the serial and the TCP transport. The
 * changed-only check box starts from the settings and is stored back on every close through done.
 * rows_ pairs each module with its tree item, and every lookup between ticks and modules goes
 * through it.
 */
#include "ui/transfer/synchronization_form.h"

#include <algorithm>

#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "bus/serial_bus.h"
#include "bus/tcp_bus.h"
#include "model/kalmor.h"
#include "model/module_type.h"
#include "project/application_settings.h"
#include "ui/frame/application.h"
#include "ui/frame/help_button.h"
#include "ui/frame/message_service.h"
#include "ui/shared/mod_resource.h"
#include "ui/transfer/memory_transfer_dialog.h"

namespace kalmor {

namespace {

QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

}  // namespace

TSynchronizationForm::TSynchronizationForm(TKalmor& project, TApplicationSettings& settings,
                                           QWidget* parent)
    : QDialog(parent), project_(project), settings_(settings) {
    setObjectName(QStringLiteral("SynchronizationForm"));
    setWindowTitle(QStringLiteral("Synchronize Project"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto* heading = new QLabel(QStringLiteral("Select an action to perform"), this);
    heading->setObjectName(QStringLiteral("lblHeading"));
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    // Bold and one fifth larger than the label's own font, for example 9 pt becomes 10.8 pt.
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.2);
    heading->setFont(headingFont);

    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pcMain"));

    auto* general = new QWidget(pages);
    general->setObjectName(QStringLiteral("tsGeneral"));
    auto* intro =
        new QLabel(QStringLiteral("Select the modules that you want to synchronize:"), general);
    lstModules_ = new QTreeWidget(general);
    lstModules_->setObjectName(QStringLiteral("lstModules"));
    lstModules_->setColumnCount(1);
    lstModules_->setHeaderLabels({QStringLiteral("Module")});
    // A flat list: the items never get children, so no expand decorations are needed.
    lstModules_->setRootIsDecorated(false);
    lstModules_->setUniformRowHeights(true);
    lstModules_->header()->setSectionsClickable(false);
    auto* selectAll = Button(QStringLiteral("Select &All"), "btnSelectAll", general);
    auto* clearAll = Button(QStringLiteral("&Clear All"), "btnClearAll", general);
    connect(selectAll, &QPushButton::clicked, this, [this] { SetAllChecked(true); });
    connect(clearAll, &QPushButton::clicked, this, [this] { SetAllChecked(false); });
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(selectAll);
    listButtons->addWidget(clearAll);
    listButtons->addStretch(1);
    auto* generalLayout = new QVBoxLayout(general);
    generalLayout->addWidget(intro);
    generalLayout->addWidget(lstModules_, 1);
    generalLayout->addLayout(listButtons);
    pages->addTab(general, QStringLiteral("&General"));

    auto* advanced = new QWidget(pages);
    advanced->setObjectName(QStringLiteral("tsAdvanced"));
    chkIntelligentTransfer_ = new QCheckBox(QStringLiteral("Only write changes"), advanced);
    chkIntelligentTransfer_->setObjectName(QStringLiteral("chkIntelligentTransfer"));
    chkIntelligentTransfer_->setChecked(settings_.IntelligentTransfer());
    auto* advancedLayout = new QVBoxLayout(advanced);
    advancedLayout->addWidget(chkIntelligentTransfer_);
    advancedLayout->addStretch(1);
    pages->addTab(advanced, QStringLiteral("Advanced"));

    // Kept in members so UpdateTransferButtons can enable or disable them whenever the connection
    // changes.
    auto* read = btnRead_ = Button(QStringLiteral("Read"), "btnRead", this);
    auto* write = btnWrite_ = Button(QStringLiteral("Write"), "btnWrite", this);
    auto* close = Button(QStringLiteral("Cl&ose"), "btnClose", this);
    QPushButton* help = AddHelpButton(*this, kHelpTopic);
    connect(read, &QPushButton::clicked, this,
            [this] { RunCommand([this] { Synchronize(TTransferMode::tmBackup); }); });
    connect(write, &QPushButton::clicked, this,
            [this] { RunCommand([this] { Synchronize(TTransferMode::tmRestore); }); });
    // Rejecting still passes through the overridden done, so closing with this button also stores
    // the check box.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(read);
    buttons->addWidget(write);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(heading);
    layout->addWidget(pages);
    layout->addLayout(buttons);
    // Fixed page size together with the fixed-size layout keeps the window the same size on either
    // tab.
    pages->setFixedSize(420, 320);

    // Address order, whatever order the project keeps its modules in.
    std::vector<TModule*> modules(project.Modules().begin(), project.Modules().end());
    // stable_sort keeps modules that share an address in the project's order, for example two
    // modules at 0x12 stay as the project lists them.
    std::stable_sort(modules.begin(), modules.end(), [](const TModule* a, const TModule* b) {
        return a->Address() < b->Address();
    });
    for (TModule* module : modules) {
        auto* item = new QTreeWidgetItem(lstModules_, {module->FullCaption()});
        item->setIcon(0, ModResource().Icon({TImageList::ilModuleType, Ordinal(module->TypeId())}));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Rows start unticked; the caller ticks the workbench selection afterwards through
        // CheckModule.
        item->setCheckState(0, Qt::Unchecked);
        // Kept beside the tree so CheckModule and CheckedModules can map rows back to modules
        // without storing data in the items.
        rows_.emplace_back(module, item);
    }

    busLink_.OnConnect = [this](TAbstractBus*) { UpdateTransferButtons(); };
    busLink_.OnDisconnect = [this](TAbstractBus*) { UpdateTransferButtons(); };
    // One link serves both transports, so a connect or a disconnect on either of them refreshes
    // the buttons.
    serialLinked_.Attach(project.SerialBus(), &busLink_);
    tcpLinked_.Attach(project.TcpBus(), &busLink_);
    // Called once for the state at opening, since the link only reports later changes.
    UpdateTransferButtons();
}

void TSynchronizationForm::UpdateTransferButtons() {
    const bool connected = project_.Connected();
    btnRead_->setEnabled(connected);
    btnWrite_->setEnabled(connected);
}

void TSynchronizationForm::CheckModule(TModule* module) {
    for (const auto& [rowModule, item] : rows_) {
        // There is no break, so every row holding the module is ticked; a module missing from
        // rows_ changes nothing.
        if (rowModule == module) item->setCheckState(0, Qt::Checked);
    }
}

std::vector<TModule*> TSynchronizationForm::CheckedModules() const {
    std::vector<TModule*> checked;
    for (const auto& [module, item] : rows_) {
        // Only fully ticked rows count; this form only ever sets Checked or Unchecked.
        if (item->checkState(0) == Qt::Checked) checked.push_back(module);
    }
    return checked;
}

void TSynchronizationForm::SetAllChecked(bool checked) {
    for (const auto& row : rows_)
        row.second->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void TSynchronizationForm::Synchronize(TTransferMode mode) {
    const std::vector<TModule*> modules = CheckedModules();
    // With nothing ticked the method stops here with a message, before any question or transfer
    // window.
    if (modules.empty()) {
        ShowError(QStringLiteral("Please select one or more modules to be synchronized."));
        return;
    }
    const QString question =
        mode == TTransferMode::tmBackup
            ? QStringLiteral(
                  "Read settings from your module(s)? This may overwrite\nsome of your project "
                  "settings\n\nAre you sure you want to continue?")
            : QStringLiteral(
                  "Writing settings to your module(s)? This will overwrite any\nsettings already "
                  "inside your module.\n\nAre you sure you want to continue?");
    // Any answer other than Ok leaves the form as it was.
    if (Ask(question, QMessageBox::Ok | QMessageBox::Cancel, TMessageStyle::msWarning) !=
        QMessageBox::Ok)
        return;
    TMemoryTransferDialog transfer(this);
    for (TModule* module : modules) transfer.Modules().Add(module);
    transfer.SetMode(mode);
    // Uses the box as it is now, not the stored setting, which is written only when the form
    // closes.
    transfer.SetIntelligentTransfer(chkIntelligentTransfer_->isChecked());
    // The result is ignored: the form stays open whether the run was accepted or rejected.
    Messages().ExecDialog(transfer);
}

void TSynchronizationForm::done(int result) {
    // A store that cannot be written is reported; the window closes all the same.
    RunCommand([this] { settings_.SetIntelligentTransfer(chkIntelligentTransfer_->isChecked()); });
    QDialog::done(result);
}

}  // namespace kalmor
