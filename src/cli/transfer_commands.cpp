// read and write: the transfer engine run module after module, as the transfer window does.
#include <cstdio>
#include <optional>

#include <QElapsedTimer>

#include "cli/cli_errors.h"
#include "cli/command.h"
#include "cli/project_file.h"
#include "cli/wait.h"
#include "model/module.h"
#include "project/project.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace kalmor::cli {
namespace {

enum class TOutcome { Ok, Failed, Interrupted };

bool StderrIsTerminal() {
#ifdef Q_OS_UNIX
    return ::isatty(2) != 0;
#else
    return false;
#endif
}

// One module's transfer: started, then driven by the engine's events until it completes, times
// out or the user interrupts. --timeout bounds a wait without progress, never a running transfer.
class TModuleTransfer {
public:
    TModuleTransfer(TModule& module, int timeoutMs, QTextStream& err)
        : module_(module), timeoutMs_(timeoutMs), err_(err), progress_(StderrIsTerminal()) {
        module_.OnTransfer = [this](TModule*, TTransferMode, int address) { Progress(address); };
        module_.OnTransferComplete = [this](TModule*) { complete_ = true; };
        module_.OnTransferTimeout = [this](TModule*) { timedOut_ = true; };
        module_.OnError = [this](const QString& message) {
            lastError_ = message;
            err_ << "warning: " << message << '\n';
        };
    }
    ~TModuleTransfer() {
        module_.OnTransfer = nullptr;
        module_.OnTransferComplete = nullptr;
        module_.OnTransferTimeout = nullptr;
        module_.OnError = nullptr;
    }

    // Why the last run failed: "no answer", or the error that ended it.
    QString FailureReason() const { return reason_; }

    TOutcome Run(bool write) {
        complete_ = timedOut_ = false;
        lastError_.clear();
        reason_ = QStringLiteral("no answer");
        clock_.start();
        done_ = 0;
        try {
            if (write)
                module_.WriteMemory();
            else
                module_.ReadMemory();
        } catch (const std::exception& e) {
            reason_ = QString::fromUtf8(e.what());
            return TOutcome::Failed;
        }
        for (;;) {
            moved_ = false;
            const TWaitResult result =
                WaitFor([this] { return complete_ || timedOut_ || moved_; }, timeoutMs_);
            if (complete_ || timedOut_) break;
            if (result == TWaitResult::Interrupted || result == TWaitResult::TimedOut) {
                module_.StopTransfer();
                EndProgress();
                return result == TWaitResult::Interrupted ? TOutcome::Interrupted
                                                          : TOutcome::Failed;
            }
        }
        EndProgress();
        // The engine gives up with a time-out also after a send failure, which it reported.
        if (!lastError_.isEmpty()) reason_ = lastError_;
        return complete_ ? TOutcome::Ok : TOutcome::Failed;
    }

private:
    void Progress(int) {
        moved_ = true;
        ++done_;
        if (!progress_) return;
        const int size = std::max(1, module_.Memory().Size());
        const double seconds = std::max(0.001, clock_.elapsed() / 1000.0);
        err_ << QStringLiteral("\r%1 %2% %3 B/s   ")
                    .arg(module_.FullCaption())
                    .arg(std::min(100, done_ * 100 / size))
                    .arg(qRound(done_ / seconds));
        err_.flush();
    }
    void EndProgress() {
        if (progress_ && done_ > 0) err_ << "\r\033[K";
        err_.flush();
    }

    TModule& module_;
    int timeoutMs_;
    QTextStream& err_;
    bool progress_;
    QString lastError_;
    QString reason_;
    bool complete_ = false;
    bool timedOut_ = false;
    bool moved_ = false;
    int done_ = 0;
    QElapsedTimer clock_;
};

struct TTransferOptions {
    QString file;
    std::vector<std::uint8_t> addresses;
    int retries = 1;
    bool changedOnly = false;
};

TTransferOptions ParseTransferOptions(TCommandContext& context, const QString& name, bool write,
                                      bool* help) {
    QCommandLineParser parser;
    const QCommandLineOption address("address", "Module address (repeatable; default all).", "AA");
    const QCommandLineOption retries("retries", "Restarts of a module that times out (1).", "N",
                                     "1");
    const QCommandLineOption changedOnly("changed-only", "Write only the bytes that changed.");
    parser.addOptions({address, retries});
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
    return options;
}

void RefuseUnsafeProject(const TProject& project) {
    for (const TModule* module : project.Modules()) {
        if (module->Address() == 0xFF || project.Modules().HasDuplicateAddress(module->Address()))
            throw EFailure("Please fix any project warnings before performing synchronization.");
    }
}

std::vector<TModule*> SelectModules(const TProject& project, const TTransferOptions& options) {
    for (std::uint8_t address : options.addresses) FindModule(project, address);
    std::vector<TModule*> selected;
    for (TModule* module : project.Modules()) {
        const bool named = std::find(options.addresses.begin(), options.addresses.end(),
                                     module->Address()) != options.addresses.end();
        if (options.addresses.empty() || named) selected.push_back(module);
    }
    return selected;
}

// A read that does not complete gives the module back the image it had.
TOutcome ReadModule(TModule& module, const TTransferOptions& options, int timeoutMs,
                    QTextStream& err, QString& reason) {
    const TModuleMemory previous = module.Memory();
    TModuleTransfer transfer(module, timeoutMs, err);
    module.SetIntelligentTransfer(false);
    for (int attempt = 0; attempt <= options.retries; ++attempt) {
        const TOutcome outcome = transfer.Run(false);
        if (outcome == TOutcome::Ok) {
            module.Memory().TakeSnapshot();
            return outcome;
        }
        module.Memory() = previous;
        reason = transfer.FailureReason();
        if (outcome == TOutcome::Interrupted) return outcome;
    }
    return TOutcome::Failed;
}

// The encoder's error, or nothing.
QString EncodeFailure(TModule& module, TProject& project) {
    const int before = project.Errors().size();
    module.EncodeMemory();
    for (int i = before; i < project.Errors().size(); ++i) {
        if (project.Errors()[i].startsWith(QLatin1String("Error serializing")))
            return project.Errors()[i];
    }
    return QString();
}

// Returns the outcome and, after a completed write, the count of unconfirmed bytes.
std::pair<TOutcome, int> WriteModule(TModule& module, TProject& project,
                                     const TTransferOptions& options, int timeoutMs,
                                     QTextStream& err, QString& reason) {
    reason = EncodeFailure(module, project);
    if (!reason.isEmpty()) return {TOutcome::Failed, 0};
    TModuleTransfer transfer(module, timeoutMs, err);
    module.SetIntelligentTransfer(options.changedOnly);
    for (int attempt = 0; attempt <= options.retries; ++attempt) {
        const TOutcome outcome = transfer.Run(true);
        // Confirmed bytes are in the module whatever happened next.
        const int unconfirmed = int(module.UnconfirmedBytes().size());
        module.TakeWriteSnapshot();
        if (outcome == TOutcome::Ok) {
            try {
                module.SendSettings();
            } catch (const std::exception& e) {
                reason = QString::fromUtf8(e.what());
                return {TOutcome::Failed, 0};
            }
            return {outcome, unconfirmed};
        }
        reason = transfer.FailureReason();
        if (outcome == TOutcome::Interrupted) return {outcome, 0};
    }
    return {TOutcome::Failed, 0};
}

int RunTransfer(TCommandContext& context, bool write) {
    bool help = false;
    const TTransferOptions options =
        ParseTransferOptions(context, write ? "write" : "read", write, &help);
    if (help) return kExitOk;
    RequireConnection(context);
    auto project = LoadProject(options.file, context.err);
    RefuseUnsafeProject(*project);
    const std::vector<TModule*> modules = SelectModules(*project, options);

    TConnection connection(*project, context.connection);
    connection.OnError = [&](const QString& m) { context.err << "warning: " << m << '\n'; };
    connection.Open();
    bool anyFailed = false;
    bool interrupted = false;
    for (TModule* module : modules) {
        TOutcome outcome;
        int unconfirmed = 0;
        QString reason;
        if (write) {
            std::tie(outcome, unconfirmed) = WriteModule(
                *module, *project, options, context.connection.timeoutMs, context.err, reason);
        } else {
            outcome =
                ReadModule(*module, options, context.connection.timeoutMs, context.err, reason);
        }
        if (outcome == TOutcome::Interrupted) {
            interrupted = true;
            break;
        }
        const QString address = Hex(module->Address(), 2);
        if (outcome == TOutcome::Failed) {
            context.out << address << " failed: " << reason << '\n';
        } else if (unconfirmed > 0) {
            context.out << address << " mismatch " << unconfirmed << '\n';
        } else {
            context.out << address << " ok\n";
        }
        context.out.flush();
        anyFailed = anyFailed || outcome == TOutcome::Failed || unconfirmed > 0;
    }
    connection.Close();
    SaveProject(*project);
    FlushWarnings(*project, context.err);
    if (interrupted) return kExitInterrupted;
    return anyFailed ? kExitFailure : kExitOk;
}

}  // namespace

const std::vector<TCommand>& TransferCommands() {
    static const std::vector<TCommand> commands = {
        {"read", "read F [--address AA]... [--retries N]",
         [](TCommandContext& c) { return RunTransfer(c, false); }},
        {"write", "write F [--address AA]... [--changed-only] [--retries N]",
         [](TCommandContext& c) { return RunTransfer(c, true); }},
    };
    return commands;
}

}  // namespace kalmor::cli
