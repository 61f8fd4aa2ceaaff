/*
 * Turns a kalmorctl command line into an exit status. The words before the first non-option word
 * are global options. --sim is taken out by hand, the rest go through a QCommandLineParser, and
 * the result fills the connection options. The first non-option word names a command. It is looked
 * up in the joined command tables and run with the words after it. Run catches what RunChecked
 * throws, maps it to status 1, 2 or the interruption status, and writes any message to err as one
 * line.
 */
#include "cli/cli.h"

#include <QCommandLineParser>
#include <QTextStream>

#include "cli/cli_errors.h"
#include "cli/command.h"
#include "cli/command_help.h"
#include "cli/interrupt.h"
#include "model/display_text.h"
#include "version.h"

namespace kalmor::cli {
namespace {

const char* const kGlobalHelp =
    "Usage: kalmorctl [connection] [--timeout SECONDS] COMMAND [options]\n"
    "\n"
    "Connection (bus commands need exactly one):\n"
    "  --tcp HOST[:PORT]   a relay server: an IPv4 address, a host name or a bracketed IPv6\n"
    "                      address ([::1]:8445); port 8445 by default\n"
    "  --serial PORT       a bus interface port (as 'ports' prints it) or a device path\n"
    "  --sim[=FILE.kdp]    the built-in virtual installation (or FILE's modules; with '=')\n"
    "  --timeout SECONDS   bound of each wait for the connection and for an answer (10)\n"
    "\n"
    "Commands:\n";

// Joins the bus, transfer and project commands in that order. The global help lists them in this
// order, and the name lookup tries them in it, so the first entry with a given name wins.
std::vector<TCommand> AllCommands() {
    std::vector<TCommand> all = BusCommands();
    for (const auto& command : TransferCommands()) all.push_back(command);
    for (const auto& command : ProjectCommands()) all.push_back(command);
    return all;
}

// Options that take the next argument as their value.
bool TakesValue(const QString& arg) {
    return arg == QLatin1String("--tcp") || arg == QLatin1String("--serial") ||
           arg == QLatin1String("--timeout");
}

// Skips index 0 (the program name) and the word after --tcp, --serial or --timeout. For kalmorctl
// --tcp relay scan, i=1 takes a value, i moves to 3, and scan at 3 is returned. Returns -1 when
// every word is an option or a value. A bare --sim is not one of these, so a file written after it
// is taken for the command.
int CommandIndex(const QStringList& args) {
    for (int i = 1; i < args.size(); ++i) {
        if (TakesValue(args[i])) {
            ++i;
            continue;
        }
        if (!args[i].startsWith(QLatin1Char('-'))) return i;
    }
    return -1;
}

// --sim has an optional value, which QCommandLineParser cannot express: take it out first.
QStringList TakeSimOption(QStringList globals, TConnectionOptions& options) {
    // Walks backwards so that removeAt never shifts a word still to be visited; index 0 stays for
    // the parser as the program name. mid(6) drops the six characters of --sim=, so --sim=demo.kdp
    // gives demo.kdp and a bare --sim gives an empty project.
    for (int i = globals.size() - 1; i >= 1; --i) {
        const QString& arg = globals[i];
        if (arg == QLatin1String("--sim") || arg.startsWith(QLatin1String("--sim="))) {
            if (options.sim) throw EUsage(QStringLiteral("--sim given twice"));
            options.sim = true;
            options.simProject = arg.mid(6);
            globals.removeAt(i);
        }
    }
    return globals;
}

void PrintHelp(QTextStream& out, const std::vector<TCommand>& commands) {
    out << kGlobalHelp;
    for (const auto& c : commands) out << "  " << c.synopsis << '\n';
    out << '\n' << ExitStatusHelp();
    out << "\n'kalmorctl COMMAND --help' describes a command, its output and exit statuses.\n";
}

int RunChecked(const QStringList& args, QTextStream& out, QTextStream& err) {
    const std::vector<TCommand> commands = AllCommands();
    const int index = CommandIndex(args);
    TConnectionOptions options;
    QStringList globals = TakeSimOption(index < 0 ? args : args.mid(0, index), options);

    QCommandLineParser parser;
    const QCommandLineOption help({"h", "help"}, "help");
    const QCommandLineOption version("version", "version");
    const QCommandLineOption tcp("tcp", "relay", "HOST[:PORT]");
    const QCommandLineOption serial("serial", "port", "PORT");
    const QCommandLineOption timeout("timeout", "seconds", "SECONDS", "10");
    parser.addOptions({help, version, tcp, serial, timeout});
    if (!parser.parse(globals)) throw EUsage(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        throw EUsage(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments()[0]));
    if (parser.isSet(version)) {
        out << "kalmorctl " << kVersion << '\n';
        return kExitOk;
    }
    // Asked-for help goes to out with status 0. No command at all prints the same text to err with
    // usage status 2. --version is checked first and wins over both.
    if (parser.isSet(help) || index < 0) {
        PrintHelp(index < 0 && !parser.isSet(help) ? err : out, commands);
        return parser.isSet(help) ? kExitOk : kExitUsage;
    }
    options.tcp = parser.value(tcp);
    options.serial = parser.value(serial);
    // Accepts 1..86400 seconds and keeps the value in milliseconds: --timeout 5 gives 5000, and
    // the default 10 gives 10000.
    options.timeoutMs = ParseNumber(parser.value(timeout), 1, 86400, "--timeout") * 1000;
    // Having no connection option is accepted here; each command decides whether it needs one
    // through haveConnection and RequireConnection.
    if (options.Count() > 1)
        throw EUsage(QStringLiteral("give only one of --tcp, --serial, --sim"));

    const QString name = args[index];
    for (const auto& command : commands) {
        if (name == QLatin1String(command.name)) {
            TCommandContext context{args.mid(index + 1), options, options.Count() == 1, out, err};
            return command.run(context);
        }
    }
    // --sim takes its file only after '=': a file given apart lands here as the command.
    if (index > 1 && args[index - 1] == QLatin1String("--sim"))
        throw EUsage(QStringLiteral("unknown command '%1' (for the simulator to serve a project "
                                    "file, write --sim=%1)")
                         .arg(name));
    throw EUsage(QStringLiteral("unknown command '%1'").arg(name));
}

}  // namespace

int Run(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    InstallInterruptHandler();
    return Run(arguments, out, err);
}

// EInterrupted and EUsage derive from std::runtime_error, so they must be caught before
// std::exception. EFailure and anything else that reaches the last handler give status 1.
int Run(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    // Line breaks inside a message become blanks: callers read one line per failure. Other
    // control characters (a name quoted from a file) are shown, not sent to the terminal.
    auto oneLine = [](const char* text) {
        // CRLF is replaced before lone CR and LF so that it becomes one blank, not two.
        return EscapedForDisplay(QString::fromUtf8(text)
                                     .replace(QLatin1String("\r\n"), QLatin1String(" "))
                                     .replace(QLatin1Char('\n'), QLatin1Char(' '))
                                     .replace(QLatin1Char('\r'), QLatin1Char(' ')));
    };
    try {
        return RunChecked(arguments, out, err);
    } catch (const EInterrupted&) {
        return InterruptedExitCode();
    } catch (const EUsage& e) {
        err << "kalmorctl: " << oneLine(e.what()) << '\n';
        return kExitUsage;
    } catch (const std::exception& e) {
        err << "kalmorctl: " << oneLine(e.what()) << '\n';
        return kExitFailure;
    }
}

}  // namespace kalmor::cli
