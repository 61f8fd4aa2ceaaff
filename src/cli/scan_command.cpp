#include "cli/scan_command.h"

#include <map>
#include <set>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QDir>
#include <QFileInfo>

#include "bus/command_names.h"
#include "cli/cli_errors.h"
#include "cli/project_file.h"
#include "cli/wait.h"
#include "model/kalmor.h"
#include "model/module.h"
#include "model/module_type.h"
#include "project/project.h"

namespace kalmor::cli {
namespace {

struct ScanRange {
    std::uint8_t first = 0x00;
    std::uint8_t last = 0xFF;
};

// Reports module-type answers whose type the program has no class for, once per address.
class UnknownTypeWatch {
public:
    UnknownTypeWatch(TAbstractBus* bus, QTextStream& err) : bus_(bus), err_(err) {
        link_.OnReceive = [this](TAbstractBus*, const TPacket& p) { Check(p); };
        bus_->AddLink(&link_);
    }
    ~UnknownTypeWatch() { bus_->RemoveLink(&link_); }
    bool AnyReported() const { return !reported_.empty(); }

private:
    void Check(const TPacket& packet) {
        if (packet.Rtr() || packet.DataSize() < 2 || packet.Command() != cmd::kModuleType) return;
        const int code = packet.Data(1);
        const auto type = ModuleTypeFromCode(code);
        if ((type && HasModuleClass(*type)) || !reported_.insert(packet.Address()).second) return;
        err_ << "warning: " << Hex(packet.Address(), 2) << " unknown type " << Hex(code, 2) << '\n';
    }

    TAbstractBus* bus_;
    QTextStream& err_;
    TBusLink link_;
    std::set<int> reported_;
};

// The manager the scan fills: a plain one, or the project F (a new one named after the file
// when F does not exist yet).
std::unique_ptr<TKalmor> OpenScanTarget(const QString& file, QTextStream& err) {
    if (file.isEmpty()) return std::make_unique<TKalmor>();
    if (QFileInfo::exists(file)) return LoadProject(file, err);
    auto project = std::make_unique<TProject>();
    project->SetFileName(file);
    project->SetName(QFileInfo(file).completeBaseName());
    return project;
}

void SaveScanTarget(TKalmor& kalmor, const QString& file) {
    if (file.isEmpty()) return;
    QDir().mkpath(QFileInfo(file).absolutePath());
    SaveProject(static_cast<TProject&>(kalmor));
}

// Scans and waits until the last request is written (progress restarts the wait) plus the
// time for late answers. False when interrupted; EFailure when the connection is lost, since a
// bus that went away is not an empty one.
bool ScanAndWait(TKalmor& kalmor, const TConnection& connection, ScanRange range, int timeoutMs) {
    bool complete = false;
    bool progressed = false;
    struct THandlers {  // the handlers point at this frame, which may be left by a throw
        TKalmor& kalmor;
        ~THandlers() {
            kalmor.OnScan = nullptr;
            kalmor.OnScanComplete = nullptr;
        }
    } handlers{kalmor};
    kalmor.OnScan = [&](TKalmor*, int) { progressed = true; };
    kalmor.OnScanComplete = [&](TKalmor*) { complete = true; };
    kalmor.Modules().ClearDetected();
    kalmor.Scan(range.first, range.last);
    for (;;) {
        progressed = false;
        const TWaitResult result =
            WaitFor([&] { return complete || progressed || connection.Lost(); }, timeoutMs);
        if (result == TWaitResult::Interrupted) return false;
        if (connection.Lost()) throw EFailure(connection.LostMessage());
        if (complete) break;
        if (result == TWaitResult::TimedOut)
            throw EFailure("The scan did not complete: the bus stopped taking requests.");
    }
    const TWaitResult result = WaitFor([&] { return connection.Lost(); }, TKalmor::kLateAnswerMs);
    if (connection.Lost()) throw EFailure(connection.LostMessage());
    return result != TWaitResult::Interrupted;
}

void PrintModules(TCommandContext& context, const std::map<int, TModule*>& found,
                  const std::set<const TModule*>& before, bool json) {
    QJsonArray array;
    for (const auto& [address, module] : found) {
        const QString type = ModuleTypeValueName(module->TypeId());
        if (!json) {
            context.out << Hex(address, 2) << ' ' << type << ' ' << Hex(module->Build(), 4) << ' '
                        << Hex(module->Serial(), 4) << '\n';
            continue;
        }
        array.append(QJsonObject{{"address", Hex(address, 2)},
                                 {"type", type},
                                 {"build", Hex(module->Build(), 4)},
                                 {"serial", Hex(module->Serial(), 4)},
                                 {"new", before.count(module) == 0}});
    }
    if (json) context.out << QJsonDocument(array).toJson(QJsonDocument::Compact) << '\n';
}

}  // namespace

int RunScan(TCommandContext& context) {
    QCommandLineParser parser;
    const QCommandLineOption first("first", "First address (hex, default 00).", "AA", "00");
    const QCommandLineOption last("last", "Last address (hex, default FF).", "AA", "FF");
    const QCommandLineOption json("json", "Print JSON.");
    const QCommandLineOption project("project", "Add the modules found to project F.", "F");
    parser.addOptions({first, last, json, project});
    if (!ParseCommandLine(parser, context, "scan")) return kExitOk;
    if (!parser.positionalArguments().isEmpty()) throw EUsage("scan takes no arguments");
    const ScanRange range{ParseAddress(parser.value(first), "--first"),
                          ParseAddress(parser.value(last), "--last")};
    if (range.first > range.last) throw EUsage("--first lies above --last");
    RequireConnection(context);

    std::unique_ptr<TKalmor> kalmor = OpenScanTarget(parser.value(project), context.err);
    std::set<const TModule*> before(kalmor->Modules().begin(), kalmor->Modules().end());
    kalmor->SetAutoDetect(true);
    TConnection connection(*kalmor, context.connection);
    connection.Open();
    if (connection.Lost()) throw EFailure(connection.LostMessage());
    bool finished = false;
    bool unknownAnswered = false;
    {
        UnknownTypeWatch watch(connection.Bus(), context.err);
        finished = ScanAndWait(*kalmor, connection, range, context.connection.timeoutMs);
        unknownAnswered = watch.AnyReported();
    }
    connection.Close();
    std::map<int, TModule*> found;
    for (TModule* module : kalmor->Modules()) {
        if (module->Detected() && !found.count(module->Address()))
            found[module->Address()] = module;
    }
    PrintModules(context, found, before, parser.isSet(json));
    // An empty result is never silent: a relay with no bus behind it looks just like this.
    if (finished && found.empty() && !unknownAnswered) context.err << "No module answered.\n";
    for (const QString& line : kalmor->Errors()) context.err << "warning: " << line << '\n';
    SaveScanTarget(*kalmor, parser.value(project));
    return finished ? kExitOk : kExitInterrupted;
}

}  // namespace kalmor::cli
