#pragma once

#include <functional>
#include <vector>

#include <QDialog>

#include "bus/bus_link.h"
#include "bus/link_handle.h"
#include "model/module.h"

class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kalmor {

class TAbstractBus;
class TApplicationSettings;
class TKalmor;

// Lets the user tick modules of the project and read them into the project or write the project
// into them. Each run is a transfer window of its own; this window stays open afterwards, so the
// user can go again. "Only write changes" comes from the settings and goes back when it closes.
// Read and Write can be pressed only while the project's transport is connected.
class TSynchronizationForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpTopic = 410;

    TSynchronizationForm(TKalmor& project, TApplicationSettings& settings,
                         QWidget* parent = nullptr);

    // Ticks the module's row; a module not in the list is ignored.
    void CheckModule(TModule* module);
    // The ticked modules, in the list's order (ascending address).
    std::vector<TModule*> CheckedModules() const;

    // Stores "Only write changes" however the window closes.
    void done(int result) override;

private:
    void SetAllChecked(bool checked);
    void Synchronize(TTransferMode mode);
    void UpdateTransferButtons();

    TKalmor& project_;
    TApplicationSettings& settings_;
    QPushButton* btnRead_;
    QPushButton* btnWrite_;
    TBusLink busLink_;
    TLinkHandle<TAbstractBus, TBusLink> serialLinked_;
    TLinkHandle<TAbstractBus, TBusLink> tcpLinked_;
    QTreeWidget* lstModules_;
    QCheckBox* chkIntelligentTransfer_;
    std::vector<std::pair<TModule*, QTreeWidgetItem*>> rows_;
};

}  // namespace kalmor
