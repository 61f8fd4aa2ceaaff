/*
 * Provides a navigation-tree fixture on top of MainFormTest. It sets up a project whose name
 * differs from its file name, adds two modules with set address, serial, build and caption, and
 * attaches a recording bus. Helpers add further modules, inject incoming packets onto the bus,
 * read a row's texts across every column, list module captions in the order the proxy shows them,
 * and select a row through the proxy that the view uses.
 */
#pragma once

#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QTreeView>

#include "model/channel.h"
#include "model/module.h"
#include "support/test_module.h"
#include "ui/main_form_fixture.h"
#include "ui/navigation/nav_tree_model.h"

namespace kalmor::test {

// A window with a project named otherwise than its file, two modules, on a transport that
// records what is sent and lets the test deliver what modules say.
class NavTreeTest : public MainFormTest {
protected:
    NavTreeTest() {
        TProject& project = form->Project();
        project.SetFileName(Path(QStringLiteral("Villa.kdp")));
        project.SetName(QStringLiteral("Something else"));
        project.CreateNew(true);
        relay = Add(TModuleType::KXREL4, 0x10, 0, 0x0814, QStringLiteral("Porch"));
        dynamic = Add(TModuleType::KXPRL4, 0x20, 0x0102, 0x1025, QStringLiteral("Kitchen"));
        project.SetBus(&bus);
    }
    // Members are destroyed before the base-class form, so the project must drop its pointer to
    // bus here or it would outlive the bus it points at.
    ~NavTreeTest() override { form->Project().SetBus(nullptr); }

    // The address is narrowed to 8 bits. The returned pointer stays valid while the project's
    // module list, which takes ownership, keeps the module.
    TModule* Add(TModuleType type, int address, int serial, int build, const QString& caption) {
        std::unique_ptr<TModule> module = CreateModuleOfType(type);
        module->SetAddress(static_cast<std::uint8_t>(address));
        module->SetSerial(serial);
        module->SetBuild(build);
        module->SetCaption(caption);
        return form->Project().Modules().Add(std::move(module));
    }
    // Builds a packet from the given address and data, decodes it with FromWire and delivers it to
    // the bus as if a module had sent it.
    void Announce(std::uint8_t address, std::vector<std::uint8_t> data) {
        bus.Receive(FromWire(MakePacket(address, data)));
    }
    QStringList RowTexts(const QModelIndex& index) const {
        QStringList texts;
        for (int column = 0; column < TNavTreeModel::kColumns; ++column)
            texts << index.siblingAtColumn(column).data().toString();
        return texts;
    }
    // The module captions in the order the tree shows them.
    QStringList ShownModules() const {
        // Modules are the children of the proxy's first top-level row. They are read through the
        // proxy, so the list reflects its sorting rather than the source order.
        const QSortFilterProxyModel& proxy = form->TreeProxy();
        const QModelIndex root = proxy.index(0, 0);
        QStringList captions;
        for (int row = 0; row < proxy.rowCount(root); ++row)
            captions << proxy.index(row, 0, root).data().toString();
        return captions;
    }
    // The source index is mapped into the proxy the view shows before selecting. The whole row is
    // selected and any earlier selection is cleared.
    void Select(const QModelIndex& source) {
        form->Tree().selectionModel()->select(
            form->TreeProxy().mapFromSource(source),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    TRecordingBus bus;
    // Non-owning; the project's module list owns both modules.
    TModule* relay;
    TModule* dynamic;
};

}  // namespace kalmor::test
