// The navigation tree and the actions overview on the largest project: rebuilding the tree,
// filling the overview with every module selected (beside the same rows made as item objects,
// for comparison), sorting by each column, and a bus that reports channel states a thousand
// times a second while the tree shows them.
//
//   build-rel/bin/nav_tree_bench   (offscreen unless QT_QPA_PLATFORM says otherwise)

#include <benchmark/benchmark.h>

#include "bench_sim.h"
#include "gui_bench.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTreeView>

#include "model/channel.h"
#include "model/channel_action.h"
#include "model/module.h"
#include "project/application_settings.h"
#include "project/project.h"
#include "sim/embedded.h"
#include "ui/actions/actions_overview.h"
#include "ui/actions/actions_page.h"
#include "ui/frame/desktop.h"
#include "ui/frame/main_form.h"
#include "ui/navigation/nav_tree_model.h"
#include "ui/navigation/navigation_panel.h"
#include "ui/shared/mod_resource.h"

namespace kalmor {
namespace {

QString projectFile;
QString settingsFile;

// The window with the largest project open and shown, every node expanded.
struct TOpenProject {
    TApplicationSettings settings{settingsFile};
    TMainForm form{settings};

    TOpenProject() {
        form.show();
        form.OpenProjectFile(projectFile);
        form.Tree().expandAll();
        QCoreApplication::processEvents();
    }
    int ChannelRows() const {
        const TNavTreeModel& tree = form.TreeModel();
        int rows = 0;
        for (int m = 0; m < tree.rowCount(tree.ProjectIndex()); ++m)
            rows += tree.rowCount(tree.index(m, 0, tree.ProjectIndex()));
        return rows;
    }
    void SelectAllModules() {
        const QSortFilterProxyModel& proxy = form.TreeProxy();
        const QModelIndex root = proxy.index(0, 0);
        const QItemSelection all(proxy.index(0, 0, root),
                                 proxy.index(proxy.rowCount(root) - 1, 0, root));
        form.Tree().selectionModel()->select(
            all, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    int ActionRows() const { return form.ActionsModel().ActionRowCount(); }
};

// Arg 1: every module node opened afterwards too, so every channel row is laid out.
void BM_RebuildTree(benchmark::State& state) {
    TOpenProject open;
    for (auto _ : state) {
        open.form.RebuildTree();
        if (state.range(0) == 1) open.form.Tree().expandAll();
        QCoreApplication::processEvents();  // laid out and painted
    }
    state.counters["modules"] =
        open.form.TreeModel().rowCount(open.form.TreeModel().ProjectIndex());
    state.counters["channel_rows"] = open.ChannelRows();
}

void BM_RefreshActions(benchmark::State& state) {
    TOpenProject open;
    open.SelectAllModules();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        open.form.RefreshActions();
        QCoreApplication::processEvents();
    }
    state.counters["action_rows"] = open.ActionRows();
    state.counters["groups"] = open.form.ActionsModel().rowCount();
}

// For comparison, the same rows made as item objects up front, as the overview once was: every
// row of every group built and expanded before the view shows the first.
void FillAsItems(QStandardItemModel& model, const std::vector<const TChannel*>& channels) {
    const QIcon icon =
        ModResource().Icon({TImageList::ilNavigationTree, TModResource::kActionImage});
    for (const TChannel* channel : channels) {
        for (const TActionType role : {TActionType::atSubject, TActionType::atInitiator}) {
            if (channel->Actions().Count() == 0 || !channel->HasActionType(role)) continue;
            QList<QList<QStandardItem*>> rows;
            for (const TChannelAction* action : channel->Actions()) {
                const bool subject = action->Subject() == channel;
                const TChannel* other = subject ? action->Initiator() : action->Subject();
                if (subject != (role == TActionType::atSubject) || other == nullptr) continue;
                rows.append(QList<QStandardItem*>{
                    new QStandardItem(icon, QStringLiteral("%1, %2 (CH%3)")
                                                .arg(other->Module()->FullCaption(), other->Name())
                                                .arg(other->Index())),
                    new QStandardItem(icon, action->Text())});
            }
            if (rows.isEmpty()) continue;
            QList<QStandardItem*> group{new QStandardItem(channel->Name()), new QStandardItem};
            for (const QList<QStandardItem*>& row : rows) group.front()->appendRow(row);
            model.appendRow(group);
        }
    }
}

void BM_RefreshActionsAsItems(benchmark::State& state) {
    TOpenProject open;
    open.SelectAllModules();
    QCoreApplication::processEvents();
    const std::vector<const TChannel*> channels = open.form.Navigation().SelectedChannels();
    QStandardItemModel model(0, 2);
    QTreeView view;
    view.setModel(&model);
    view.setUniformRowHeights(true);
    view.resize(open.form.ActionsPage().View().size());
    view.show();
    for (auto _ : state) {
        model.removeRows(0, model.rowCount());
        FillAsItems(model, channels);
        view.expandAll();
        QCoreApplication::processEvents();
    }
    int rows = 0;
    for (int g = 0; g < model.rowCount(); ++g) rows += model.rowCount(model.index(g, 0));
    state.counters["action_rows"] = rows;
    state.counters["groups"] = model.rowCount();
}

// Each round sorts the other way, so every round really reorders.
void BM_Sort(benchmark::State& state) {
    TOpenProject open;
    const int column = static_cast<int>(state.range(0));
    bool ascending = false;
    for (auto _ : state) {
        open.form.Tree().sortByColumn(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        QCoreApplication::processEvents();
        ascending = !ascending;
    }
    state.SetLabel(open.form.TreeModel()
                       .headerData(column, Qt::Horizontal, Qt::DisplayRole)
                       .toString()
                       .toStdString());
}

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The demo installation found by a scan, a button module's node open; another thread presses
// and releases its first button a thousand times a second for three seconds through the
// simulator, which reports each as the module would. Counters: the main thread's share of a
// core while that goes on, the states that arrived, and the resets of the tree's models.
void BM_ThousandStatesPerSecond(benchmark::State& state) {
    // No auto-write: its warning box would wait for a click.
    TApplicationSettings(settingsFile).SetAutoWrite(false);
    TDesktopOptions options;
    options.demo = true;
    options.settingsFile = settingsFile;
    TDesktop desktop(options);
    TMainForm& form = desktop.MainForm();
    form.show();
    TProject& project = form.Project();
    if (!Idle([&] { return project.Connected(); }, 10000)) {
        state.SkipWithError("not connected to the demo");
        return;
    }
    int states = 0;
    TKalmorLink link;
    link.OnChannelStatus = [&](TKalmor*, TChannel*) { ++states; };
    project.AddLink(&link);
    project.SetAutoDetect(true);
    project.Scan(0x00, 0xFF);
    const int installed =
        static_cast<int>(desktop.Simulator()->Execute(QStringLiteral("list")).size());
    Idle([&] { return project.Modules().Count() >= installed; }, 30000);
    TModule* buttons = nullptr;
    for (TModule* module : project.Modules())
        if (buttons == nullptr && module->Channels().Count() > 0 &&
            module->Channels().Items(0)->ChannelType() == TChannelType::chPushButton)
            buttons = module;
    if (buttons == nullptr) {
        project.RemoveLink(&link);
        state.SkipWithError("no button module in the demo");
        return;
    }
    form.Tree().expand(form.TreeProxy().mapFromSource(form.TreeModel().IndexOf(buttons)));
    int resets = 0;
    for (QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(&form.TreeModel()),
                                      static_cast<QAbstractItemModel*>(&form.TreeProxy())})
        QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, [&] { ++resets; });
    const QString channel =
        QStringLiteral("%1:%2").arg(buttons->Address(), 2, 16, QLatin1Char('0')).arg(1);

    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        const int packets = 3000;
        states = 0;
        std::atomic<bool> done{false};
        const double cpuStart = ThreadCpuSeconds();
        const auto start = Clock::now();
        std::thread presser([&] {
            for (int i = 0; i < packets; ++i) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(i * 1000));
                desktop.Simulator()->Execute(
                    (i % 2 == 0 ? QStringLiteral("press ") : QStringLiteral("release ")) + channel);
            }
            done = true;
        });
        Idle([&] { return done.load() && states >= packets; }, 10000);
        presser.join();
        const double cpu = ThreadCpuSeconds() - cpuStart;
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["main_thread_share"] = cpu / wall;
        state.counters["states_arrived"] = states;
        state.counters["per_second"] = states / wall;
    }
    state.counters["model_resets"] = resets;
    project.RemoveLink(&link);
}

BENCHMARK(BM_RebuildTree)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RefreshActions)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RefreshActionsAsItems)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Sort)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ThousandStatesPerSecond)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace kalmor

int main(int argc, char** argv) {
    return kalmor::bench::RunGuiBenchmarksOnLargeProject(argc, argv, kalmor::projectFile,
                                                         kalmor::settingsFile);
}
