/*
 * Runs the scan command, which asks each bus address in a range, in one or more passes, and
 * reports the modules that answered. RunScan parses the options, locks and opens the optional
 * project, and opens the connection. It then runs ScanPasses while UnknownTypeWatch listens on the
 * bus for type codes with no module class. Each pass goes through RunPass, which drives a
 * TScanWatch over the addresses still silent and waits on its callbacks. Afterwards the detected
 * modules are printed, the per-pass counts and load errors go to err, and the project, if any, is
 * saved.
 */
#include "cli/scan_command.h"

#include <algorithm>
#include <bitset>
#include <map>
#include <set>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QDir>
#include <QFileInfo>

#include "bus/command_names.h"
#include "cli/cli_errors.h"
#include "cli/interrupt.h"
#include "cli/project_file.h"
#include "cli/wait.h"
#include "model/display_text.h"
#include "model/kalmor.h"
#include "model/module.h"
#include "model/module_type.h"
#include "model/scan_watch.h"
#include "project/project.h"
#include "project/project_lock.h"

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
    // Removing the link keeps the bus from calling Check on a destroyed watch; RunScan scopes the
    // watch to the passes alone.
    ~UnknownTypeWatch() { bus_->RemoveLink(&link_); }
    bool AnyReported() const { return !reported_.empty(); }

private:
    void Check(const TPacket& packet) {
        // Ignores remote requests, packets too short to hold a type code in data byte 1, and every
        // command other than the module-type answer.
        if (packet.Rtr() || packet.DataSize() < 2 || packet.Command() != cmd::kModuleType) return;
        const int code = packet.Data(1);
        const auto type = ModuleTypeFromCode(code);
        // Known types with a class pass silently. insert's second is false for an address already
        // reported, so each address warns at most once.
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
    // completeBaseName drops only the last suffix, so "site.v2.kproj" names the project "site.v2".
    project->SetName(QFileInfo(file).completeBaseName());
    return project;
}

void SaveScanTarget(TKalmor& kalmor, const QString& file) {
    if (file.isEmpty()) return;
    // The cast holds because a non-empty file name is exactly the case where OpenScanTarget made a
    // TProject.
    SaveProject(static_cast<TProject&>(kalmor));
}

// One pass over the addresses: over when the watch says so. False when interrupted; EFailure
// when the connection is lost (a bus that went away is not an empty one) or when the transport
// stops taking requests.
bool RunPass(TKalmor& kalmor, TScanWatch& watch, const TConnection& connection,
             const std::vector<std::uint8_t>& addresses, int timeoutMs) {
    bool over = false;
    bool progressed = false;
    struct THandlers {  // the handlers point at this frame, which may be left by a throw
        TKalmor& kalmor;
        TScanWatch& watch;
        // Runs on every exit, whether return or throw, so neither callback outlives the locals it
        // captures and the watch is cancelled before a later pass starts it again.
        ~THandlers() {
            kalmor.OnScan = nullptr;
            watch.OnOver = nullptr;
            watch.Cancel();
        }
    } handlers{kalmor, watch};
    kalmor.OnScan = [&](TKalmor*, int) { progressed = true; };
    watch.OnOver = [&] { over = true; };
    watch.Start(addresses);
    for (;;) {
        // Reset each round, so a timeout measures silence since the last scan progress rather than
        // the length of the whole pass.
        progressed = false;
        const TWaitResult result =
            WaitFor([&] { return over || progressed || connection.Lost(); }, timeoutMs);
        // The interrupt is checked before a lost connection, so an interrupt ends the pass as
        // interrupted even if the link also dropped.
        if (result == TWaitResult::Interrupted) return false;
        if (connection.Lost()) throw EFailure(connection.LostMessage());
        if (over) return true;
        // Once all is written the watch ends the pass within its own bound.
        if (result == TWaitResult::TimedOut && !watch.AllWritten())
            throw EFailure("The scan did not complete: the bus stopped taking requests.");
    }
}

struct TScanOutcome {
    bool interrupted = false;
    std::vector<int> found;  // per pass, the addresses that answered for the first time
};

// The first pass asks the whole range; each retry asks again the addresses that stayed silent.
TScanOutcome ScanPasses(TKalmor& kalmor, const TConnection& connection, ScanRange range,
                        int retries, int timeoutMs) {
    TScanOutcome outcome;
    TScanWatch watch(kalmor);
    std::bitset<256> answered;
    // Detected flags are cleared first so that afterwards they mark only modules that answered in
    // this scan.
    kalmor.Modules().ClearDetected();
    for (int pass = 0; pass <= retries; ++pass) {
        std::vector<std::uint8_t> silent;
        // a is an int so the loop can reach 0xFF and stop; a uint8_t counter would wrap to 0 and
        // never end.
        for (int a = range.first; a <= range.last; ++a) {
            if (!answered.test(static_cast<size_t>(a)))
                silent.push_back(static_cast<std::uint8_t>(a));
        }
        // Stops early once every address has answered, so found may hold fewer entries than there
        // are passes.
        if (silent.empty()) break;
        if (!RunPass(kalmor, watch, connection, silent, timeoutMs)) {
            outcome.interrupted = true;
            break;
        }
        // Masking with ~answered counts only first answers; the accumulated set then grows so the
        // next pass skips those addresses.
        outcome.found.push_back(static_cast<int>((watch.Answered() & ~answered).count()));
        answered |= watch.Answered();
    }
    return outcome;
}

void PrintModules(TCommandContext& context, const std::map<int, TModule*>& found,
                  const std::set<const TModule*>& before, bool json) {
    QJsonArray array;
    // The map is ordered by address, so both output forms list modules in ascending address order.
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
    const QCommandLineOption retries(
        "retries", "Ask the addresses that stayed silent N more times, for lossy buses (0).", "N",
        "0");
    parser.addOptions({first, last, json, project, retries});
    if (!ParseCommandLine(parser, context, "scan")) return kExitOk;
    if (!parser.positionalArguments().isEmpty()) throw EUsage("scan takes no arguments");
    const ScanRange range{ParseAddress(parser.value(first), "--first"),
                          ParseAddress(parser.value(last), "--last")};
    if (range.first > range.last) throw EUsage("--first lies above --last");
    // --retries 0..100 becomes 1..101 passes.
    const int passes = ParseNumber(parser.value(retries), 0, 100, "--retries") + 1;
    RequireConnection(context);

    std::unique_ptr<TProjectLock> lock;
    if (parser.isSet(project)) {
        const QString file = parser.value(project);
        CheckProjectFileName(file);
        // The folder is created before locking because the lock file is placed beside the project
        // file.
        if (!QDir().mkpath(QFileInfo(file).absolutePath()))
            throw EFailure(QStringLiteral("Could not create the folder of %1").arg(file));
        lock = LockProject(file);
    }
    std::unique_ptr<TKalmor> kalmor = OpenScanTarget(parser.value(project), context.err);
    // Modules already in the target are remembered so PrintModules can mark the others as new.
    std::set<const TModule*> before(kalmor->Modules().begin(), kalmor->Modules().end());
    kalmor->SetAutoDetect(true);
    TConnection connection(*kalmor, context.connection);
    connection.Open();
    if (connection.Lost()) throw EFailure(connection.LostMessage());
    TScanOutcome outcome;
    bool unknownAnswered = false;
    {
        UnknownTypeWatch watch(connection.Bus(), context.err);
        // The watch lives only for the passes; leaving the block unlinks it from the bus before
        // the connection closes.
        outcome = ScanPasses(*kalmor, connection, range, passes - 1, context.connection.timeoutMs);
        unknownAnswered = watch.AnyReported();
    }
    const bool finished = !outcome.interrupted;
    connection.Close();
    std::map<int, TModule*> found;
    for (TModule* module : kalmor->Modules()) {
        // If several modules share an address, the first detected one in list order is the one
        // reported.
        if (module->Detected() && !found.count(module->Address()))
            found[module->Address()] = module;
    }
    PrintModules(context, found, before, parser.isSet(json));
    // An empty result is never silent: a relay with no bus behind it looks just like this.
    if (finished && found.empty() && !unknownAnswered) context.err << "No module answered.\n";
    if (passes > 1) {
        QStringList counts;
        for (int count : outcome.found) counts << QString::number(count);
        const auto fruitful = std::count_if(outcome.found.begin(), outcome.found.end(),
                                            [](int count) { return count > 0; });
        // With per-pass counts 3, 1 and 0 this prints "2 of 3 passes found modules (answers per
        // pass: 3, 1, 0)."
        context.err << fruitful << " of " << outcome.found.size()
                    << " passes found modules (answers per pass: " << counts.join(", ") << ").\n";
    }
    for (const QString& line : kalmor->Errors())
        context.err << "warning: " << EscapedForDisplay(line) << '\n';
    // The project is saved even after an interrupt, keeping what the finished passes found; only
    // the exit code reflects the interrupt.
    SaveScanTarget(*kalmor, parser.value(project));
    return finished ? kExitOk : InterruptedExitCode();
}

}  // namespace kalmor::cli
