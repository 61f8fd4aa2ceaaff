// kalmorsim: a virtual Kalmor installation behind a TCP relay server (and a pseudo-terminal).

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include "sim/console.h"
#include "sim/installation.h"
#include "sim/pty_endpoint.h"
#include "sim/quit_signals.h"
#include "sim/relay_server.h"
#include "sim/sim_error.h"
#include "sim/stdin_watcher.h"
#include "version.h"

namespace {

using namespace kalmor;

// The exit code for bad arguments, kept apart from 1, which main returns for every other failure.
constexpr int kUsageError = 2;

// A separate type for argument errors, so main can tell them apart and return kUsageError.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Flushing after each line lets a process reading a pipe see the listening address at once, since
// piped stdout is otherwise fully buffered.
void PrintLine(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void PrintError(const QString& message) {
    std::fprintf(stderr, "kalmorsim: %s\n", qUtf8Printable(message));
    std::fflush(stderr);
}

// An unset option gives 0, which turns that fault off. For example, "--drop 0.25" gives 0.25,
// while "--drop 1.5" or "--drop x" is a usage error.
double Probability(const QCommandLineParser& parser, const QString& name) {
    if (!parser.isSet(name)) return 0.0;
    bool ok = false;
    const double value = parser.value(name).toDouble(&ok);
    if (!ok || value < 0.0 || value > 1.0)
        throw UsageError(QStringLiteral("--%1 takes a probability from 0 to 1").arg(name));
    return value;
}

void ParseTcp(const QString& text, TSimOptions& options) {
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    const QString port = colon < 0 ? text : text.mid(colon + 1);
    if (colon >= 0) options.host = text.left(colon);
    bool ok = false;
    options.port = port.toInt(&ok);
    // Port 0 passes this check and asks for any free port. The host is checked later, by
    // ListenTcp.
    if (!ok || options.port < 0 || options.port > 65535 || options.host.isEmpty())
        throw UsageError(QStringLiteral("--tcp takes [HOST:]PORT"));
}

void AddOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("A virtual Kalmor installation."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {QStringLiteral("tcp"),
         QStringLiteral("Listen on [HOST:]PORT (default 127.0.0.1:8445; port 0: any free one)."),
         QStringLiteral("[HOST:]PORT")},
        {QStringLiteral("pty"),
         QStringLiteral("Also serve a pseudo-terminal, as a serial bus interface.")},
        {QStringLiteral("project"), QStringLiteral("Serve the modules of a project file."),
         QStringLiteral("F.kdp")},
        {QStringLiteral("demo"),
         QStringLiteral("Serve the built-in demo installation (the default).")},
        {QStringLiteral("drop"), QStringLiteral("Leave out each frame sent with probability P."),
         QStringLiteral("P")},
        {QStringLiteral("corrupt"),
         QStringLiteral("Corrupt one byte of each frame sent with probability P."),
         QStringLiteral("P")},
        {QStringLiteral("duplicate"), QStringLiteral("Send each frame twice with probability P."),
         QStringLiteral("P")},
        {QStringLiteral("seed"), QStringLiteral("Seed of the fault generator (default 0)."),
         QStringLiteral("N")},
        {QStringLiteral("frame-ms"),
         QStringLiteral("Space the frames sent by MS milliseconds (default 0)."),
         QStringLiteral("MS")},
    });
}

// The options, or nothing when the arguments only asked for help or the version.
std::optional<TSimOptions> ParseOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    AddOptions(parser);
    // Parsing fails for an unknown option or an option that lacks its value.
    if (!parser.parse(arguments)) throw UsageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        // Qt's usage line names the program as it was started (a path): show its name instead.
        QString text = parser.helpText().trimmed();
        // The first argument is the program as it was started; the prefix is replaced only when
        // the help text really begins with it.
        const QString started = QStringLiteral("Usage: ") +
                                QDir::toNativeSeparators(QCoreApplication::arguments().value(0));
        if (text.startsWith(started))
            text.replace(0, started.size(), QStringLiteral("Usage: kalmorsim"));
        PrintLine(text);
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        PrintLine(QStringLiteral("kalmorsim ") + QLatin1String(kVersion));
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty())
        throw UsageError(
            QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first()));
    // --demo sets nothing by itself: an empty projectFile already means the demo, so the only
    // check is this conflict.
    if (parser.isSet(QStringLiteral("project")) && parser.isSet(QStringLiteral("demo")))
        throw UsageError(QStringLiteral("--project and --demo exclude each other"));

    TSimOptions options;
    if (parser.isSet(QStringLiteral("tcp"))) ParseTcp(parser.value(QStringLiteral("tcp")), options);
    options.pty = parser.isSet(QStringLiteral("pty"));
    // An unset --project gives an empty string, which selects the demo.
    options.projectFile = parser.value(QStringLiteral("project"));
    options.faults = {Probability(parser, QStringLiteral("drop")),
                      Probability(parser, QStringLiteral("corrupt")),
                      Probability(parser, QStringLiteral("duplicate"))};
    // ok starts true so an unset --seed passes the next check. A negative or non-numeric seed
    // fails toUInt.
    bool ok = true;
    if (parser.isSet(QStringLiteral("seed")))
        options.seed = parser.value(QStringLiteral("seed")).toUInt(&ok);
    if (!ok) throw UsageError(QStringLiteral("--seed takes a whole number"));
    if (parser.isSet(QStringLiteral("frame-ms")))
        options.frameMs = parser.value(QStringLiteral("frame-ms")).toInt(&ok);
    // ok is true again here unless --frame-ms failed to parse; negative spacings are refused as
    // well.
    if (!ok || options.frameMs < 0)
        throw UsageError(QStringLiteral("--frame-ms takes milliseconds"));
    return options;
}

int Run(TSimOptions options) {
    // This object lives for the whole of Run, covering both the project read and the event loop.
    TQuitOnSignals quitOnSignals;
    // No event loop runs yet to see a signal: the project's read asks the flag itself.
    options.stopRequested = &TQuitOnSignals::Requested;
    std::unique_ptr<TVirtualInstallation> installation;
    try {
        installation = TVirtualInstallation::Create(options);
    } catch (const ESimStartStopped&) {
        return 0;
    }
    // From here on, endpoint and pacing errors are printed to stderr with the program's prefix.
    installation->OnError = PrintError;
    // A failed listen throws ESimError, which main catches as a std::exception and turns into exit
    // status 1.
    const TRelayServer& server = installation->ListenTcp(options.host, options.port);
    // The address is printed from the server rather than from the options, so a request for port 0
    // shows the port the server reports.
    PrintLine(QStringLiteral("%1:%2").arg(server.Host().toString()).arg(server.Port()));
    if (options.pty) PrintLine(installation->OpenPty().Path());

    TSimConsole console(*installation);
    // Each stdin line runs as a console command. A refused line prints its error, and input keeps
    // being read.
    TStdinWatcher input([&console](const QString& line) {
        try {
            for (const QString& answer : console.Execute(line)) PrintLine(answer);
        } catch (const std::exception& error) {
            PrintError(QString::fromUtf8(error.what()));
        }
    });
    // Run returns 0 whatever exec returns.
    QCoreApplication::exec();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The application object is created first, because ParseOptions reads
    // QCoreApplication::arguments and Run needs the event loop.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kalmorsim"));
    try {
        const std::optional<TSimOptions> options = ParseOptions(QCoreApplication::arguments());
        // No options means help or the version was printed, which counts as success.
        return options ? Run(*options) : 0;
    } catch (const UsageError& error) {
        PrintError(QString::fromUtf8(error.what()));
        return kUsageError;
    } catch (const std::exception& error) {
        PrintError(QString::fromUtf8(error.what()));
        return 1;
    }
}
