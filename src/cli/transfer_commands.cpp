// read and write: the project's transfer sequence, run from one event loop as the transfer window
// runs it.
#include <map>

#include <QElapsedTimer>

#include "cli/cli_errors.h"
#include "cli/command.h"
#include "cli/interrupt.h"
#include "cli/project_file.h"
#include "cli/wait.h"
#include "model/display_text.h"
#include "model/module.h"
#include "model/transfer_sequence.h"
#include "project/project.h"
#include "project/project_lock.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace kalmor::cli {
namespace {

bool StderrIsTerminal() {
#ifdef Q_OS_UNIX
    // File descriptor 2 is stderr; off Unix the progress line is never drawn.
    return ::isatty(2) != 0;
#else
    return false;
#endif
}

// The progress line on a terminal: module, percentage and rate, redrawn in place.
class TProgressLine {
public:
    explicit TProgressLine(QTextStream& err) : err_(err), shown_(StderrIsTerminal()) {}

    void Start() {
        done_ = 0;
        clock_.start();
    }
    void Step(const TModule& module) {
        ++done_;
        if (!shown_) return;
        // Both floors avoid a division by zero: an empty memory counts as size 1, and a first step
        // at 0 ms counts as 1 ms.
        const int size = std::max(1, module.Memory().Size());
        const double seconds = std::max(0.001, clock_.elapsed() / 1000.0);
        // done_ counts Step calls since Start. After 512 steps of a 2048-byte memory in 2 s the
        // line shows 25% and 256 B/s, and the \r draws it over the previous one.
        err_ << QStringLiteral("\r%1 %2% %3 B/s   ")
                    .arg(EscapedForDisplay(module.FullCaption()))
                    .arg(std::min(100, done_ * 100 / size))
                    .arg(qRound(done_ / seconds));
        err_.flush();
    }
    void End() {
        // \r returns to the start of the line and ESC [K erases it; nothing is erased when no step
        // was drawn.
        if (shown_ && done_ > 0) err_ << "\r\033[K";
        err_.flush();
        done_ = 0;
    }

private:
    QTextStream& err_;
    bool shown_;
    int done_ = 0;
    QElapsedTimer clock_;
};

struct TTransferOptions {
    QString file;
    std::vector<std::uint8_t> addresses;
    int retries = 1;
    bool changedOnly = false;
    bool adoptBuild = false;
};

TTransferOptions ParseTransferOptions(TCommandContext& context, const QString& name, bool write,
                                      bool* help) {
    QCommandLineParser parser;
    const QCommandLineOption address("address", "Module address (repeatable; default all).", "AA");
    const QCommandLineOption retries("retries", "Restarts of a module that times out (1).", "N",
                                     "1");
    const QCommandLineOption changedOnly("changed-only", "Write only the bytes that changed.");
    const QCommandLineOption adoptBuild(
        "adopt-build",
        "A module whose build on the bus differs from the project's takes the bus's build first "
        "(without it such a module is refused).");
    parser.addOptions({address, retries, adoptBuild});
    // --changed-only is added only for write, and changedOnly stays false for read.
    if (write) parser.addOption(changedOnly);
    parser.addPositionalArgument("F", "Project file.");
    *help = !ParseCommandLine(parser, context, name);
    TTransferOptions options;
    if (*help) return options;
    if (parser.positionalArguments().size() != 1) throw EUsage("expected exactly one project file");
    options.file = parser.positionalArguments()[0];
    for (const QString& value : parser.values(address))
        options.addresses.push_back(ParseAddress(value, "--address"));
    options.retries = ParseNumber(parser.value(retries), 0, 100, "--retries");
    options.changedOnly = write && parser.isSet(changedOnly);
    options.adoptBuild = parser.isSet(adoptBuild);
    return options;
}

std::vector<TModule*> SelectModules(const TProject& project, const TTransferOptions& options) {
    // Each named address is checked first, so a missing one fails with EUsage before any transfer
    // starts.
    for (std::uint8_t address : options.addresses) FindModule(project, address);
    std::vector<TModule*> selected;
    for (TModule* module : project.Modules()) {
        const bool named = std::find(options.addresses.begin(), options.addresses.end(),
                                     module->Address()) != options.addresses.end();
        // Modules are taken in project order, so repeated or reordered --address values change
        // neither the order nor the count.
        if (options.addresses.empty() || named) selected.push_back(module);
    }
    return selected;
}

QString FailureReason(TTransferFailure failure, const QString& message) {
    switch (failure) {
        case TTransferFailure::tfNoAnswer:
            return QStringLiteral("no answer");
        case TTransferFailure::tfWrongBuild:
            return message + QStringLiteral(" (--adopt-build takes the module's build)");
        default:
            return message;
    }
}

enum class TRunEnd { reDone, reInterrupted, reConnectionLost };

// Runs the sequence over the modules, printing a line per module; true when any failed or
// mismatched. `end` tells whether SIGINT or a lost connection cut the run short.
bool RunSequence(const std::vector<TModule*>& modules, bool write, const TTransferOptions& options,
                 TCommandContext& context, TRunEnd& end) {
    TTransferSequence sequence(modules, write ? TTransferMode::tmRestore : TTransferMode::tmBackup);
    sequence.SetIntelligentTransfer(options.changedOnly);
    sequence.SetAdoptBuild(options.adoptBuild);
    sequence.SetSilenceLimit(context.connection.timeoutMs);
    TProgressLine progress(context.err);
    std::map<TModule*, int> attempts;
    bool anyFailed = false;
    bool finished = false;
    // Ends the progress line first so the per-module line is not printed over the redrawn text.
    auto line = [&](const TModule* module, const QString& text) {
        progress.End();
        context.out << Hex(module->Address(), 2) << ' ' << EscapedForDisplay(text) << '\n';
        context.out.flush();
    };
    sequence.OnModuleStarted = [&](TModule*, int, int) { progress.Start(); };
    sequence.OnProgress = [&](TModule* module, TTransferMode, int) { progress.Step(*module); };
    sequence.OnModuleDone = [&](TModule* module, int unconfirmed) {
        line(module, unconfirmed > 0 ? QStringLiteral("mismatch %1").arg(unconfirmed)
                                     : QStringLiteral("ok"));
        anyFailed = anyFailed || unconfirmed > 0;
    };
    sequence.OnModuleFailed = [&](TModule* module, TTransferFailure failure,
                                  const QString& message) {
        // Refusals are never retried. Other failures are retried while attempts stays below
        // --retries: with 1, the first failure retries and the second is reported.
        if (!IsRefusal(failure) && attempts[module]++ < options.retries) {
            sequence.Retry();
            return;
        }
        line(module, QStringLiteral("failed: ") + FailureReason(failure, message));
        anyFailed = true;
        sequence.Skip();
    };
    end = TRunEnd::reDone;
    sequence.OnFinished = [&](TSequenceEnd how) {
        finished = true;
        if (how == TSequenceEnd::seConnectionLost) end = TRunEnd::reConnectionLost;
    };
    sequence.Start();
    // Waits until OnFinished fires; an interrupt instead stops the sequence and clears the
    // progress line.
    if (WaitFor([&] { return finished; }, -1) == TWaitResult::Interrupted) {
        sequence.Stop();
        progress.End();
        end = TRunEnd::reInterrupted;
    }
    // The module the lost connection cut off is reported as failed so it does not go without a
    // line.
    if (end == TRunEnd::reConnectionLost && sequence.Unfinished() != nullptr) {
        line(sequence.Unfinished(), QStringLiteral("failed: connection lost"));
        anyFailed = true;
    }
    return anyFailed;
}

int RunTransfer(TCommandContext& context, bool write) {
    bool help = false;
    const TTransferOptions options =
        ParseTransferOptions(context, write ? "write" : "read", write, &help);
    if (help) return kExitOk;
    RequireConnection(context);
    // The lock is taken before loading and held until return, through the save.
    const auto lock = LockProject(options.file);
    auto project = LoadProject(options.file, context.err);
    // Modules with address warnings stop the command before any connection is opened.
    if (HasAddressWarnings(project->Modules()))
        throw EFailure("Please fix any project warnings before performing synchronization.");
    const std::vector<TModule*> modules = SelectModules(*project, options);
    if (modules.empty()) {
        context.err << "The project has no modules: nothing to " << (write ? "write" : "read")
                    << ".\n";
        return kExitOk;
    }

    TConnection connection(*project, context.connection);
    // Connection errors reported while it is open are printed as warnings rather than ending the
    // command.
    connection.OnError = [&](const QString& m) { context.err << "warning: " << m << '\n'; };
    connection.Open();
    if (connection.Lost()) throw EFailure(connection.LostMessage());
    TRunEnd end = TRunEnd::reDone;
    const bool anyFailed = RunSequence(modules, write, options, context, end);
    connection.Close();
    // The project is saved even when interrupted or when the connection was lost, before either is
    // reported, so what was transferred is kept.
    SaveProject(*project);
    // Prints warnings added during the run; those from loading were already flushed by
    // LoadProject.
    FlushWarnings(*project, context.err);
    // A lost connection takes precedence over an interrupt and over module failures, and ends the
    // command with EFailure.
    if (end == TRunEnd::reConnectionLost) throw EFailure(connection.LostMessage());
    if (end == TRunEnd::reInterrupted) return InterruptedExitCode();
    return anyFailed ? kExitFailure : kExitOk;
}

}  // namespace

const std::vector<TCommand>& TransferCommands() {
    // Built once on first call; read runs the sequence in backup mode and write in restore mode.
    static const std::vector<TCommand> commands = {
        {"read", "read F [--address AA]... [--retries N] [--adopt-build]",
         [](TCommandContext& c) { return RunTransfer(c, false); }},
        {"write", "write F [--address AA]... [--changed-only] [--retries N] [--adopt-build]",
         [](TCommandContext& c) { return RunTransfer(c, true); }},
    };
    return commands;
}

}  // namespace kalmor::cli
