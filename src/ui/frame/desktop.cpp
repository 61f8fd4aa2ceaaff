/*
 * Turns the command line into options or an immediate exit, then builds the program's long-lived
 * objects and runs the event loop. ParseDesktopCommandLine needs no application object, so help,
 * version and usage errors print without a display. TDesktop makes the settings, the main window,
 * a demo's simulator and project or a named project, then the hidden windows, and frees them in
 * reverse. RunDesktop joins these steps and turns an exception that reaches it into exit code 1.
 */
#include "ui/frame/desktop.h"

#include <cstdio>

#include <QCommandLineParser>
#include <QRegularExpression>

#include "project/application_settings.h"
#include "project/project.h"
#include "sim/embedded.h"
#include "sim/quit_signals.h"
#include "sim/sim_error.h"
#include "ui/bus/bus_error_form.h"
#include "ui/bus/bus_feature.h"
#include "ui/frame/about_box.h"
#include "ui/frame/application.h"
#include "ui/frame/help_window.h"
#include "ui/frame/main_form.h"
#include "ui/shared/mod_resource.h"
#include "version.h"

namespace kalmor {

namespace {

void Print(FILE* stream, const QString& text) {
    // An empty text writes nothing; any other text goes out in the local 8-bit encoding.
    if (!text.isEmpty()) std::fputs(text.toLocal8Bit().constData(), stream);
}

}  // namespace

namespace {

// --demo has an optional value, which the parser cannot express: it is taken out first.
QStringList TakeDemoOption(const QStringList& arguments, TDesktopOptions& options, QString& error) {
    QStringList rest;
    for (const QString& argument : arguments) {
        const bool bare = argument == QLatin1String("--demo");
        if (!bare && !argument.startsWith(QLatin1String("--demo="))) {
            rest << argument;
            continue;
        }
        // A second --demo records an error, but the loop goes on; a later --demo=FILE replaces the
        // file.
        if (options.demo) error = QStringLiteral("--demo given twice");
        options.demo = true;
        // With --demo=x.kdp, demoFile becomes x.kdp; --demo= leaves it empty, the same as a bare
        // --demo.
        if (!bare) options.demoFile = argument.mid(QStringLiteral("--demo=").size());
    }
    return rest;
}

}  // namespace

TDesktopCommandLine ParseDesktopCommandLine(const QStringList& arguments) {
    TDesktopCommandLine result;
    QString demoError;
    // The demo arguments are taken out before the parser sees the rest, since it would reject them
    // as unknown options.
    const QStringList rest = TakeDemoOption(arguments, result.options, demoError);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Configuration software for Kalmor"));
    const QCommandLineOption help(QStringList{"h", "help"},
                                  QStringLiteral("Shows this help and exits."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Shows the version and exits."));
    const QCommandLineOption settings(
        QStringLiteral("settings"),
        QStringLiteral("Keeps the settings in FILE (an INI file) instead of the user's own."),
        QStringLiteral("FILE"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(settings);
    parser.addPositionalArgument(QStringLiteral("project"),
                                 QStringLiteral("A project file to open."),
                                 QStringLiteral("[project]"));

    // The command line is read before any application object exists (so --help works without a
    // display), when Qt may not know the program's name yet.
    QString usage = parser.helpText();
    // Replaces whatever name Qt put after "Usage:" at the start of the help text with the
    // program's fixed name.
    usage.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")),
                  QStringLiteral("Usage: kalmordesk"));
    // The --demo line is added just before the Arguments section, because the parser does not list
    // it.
    usage.replace(
        QStringLiteral("\nArguments:"),
        QStringLiteral("  --demo[=FILE.kdp]  Works with the built-in virtual installation "
                       "(or FILE's\n                     modules, and opens FILE).\n"
                       "\nArguments:"));
    // Checks run in order: the demo error, parse errors, help, version, then the count of
    // positional arguments. So --help --version prints only the help, with code 0.
    if (!demoError.isEmpty()) {
        result.err = demoError + QLatin1Char('\n') + usage;
        result.exitCode = 2;
    } else if (!parser.parse(rest)) {
        result.err = parser.errorText() + QLatin1Char('\n') + usage;
        result.exitCode = 2;
    } else if (parser.isSet(help)) {
        result.out = usage;
        result.exitCode = 0;
    } else if (parser.isSet(version)) {
        result.out = QStringLiteral("%1 %2\n").arg(QString::fromUtf8(kProductName),
                                                   QString::fromUtf8(kVersion));
        result.exitCode = 0;
    } else if (parser.positionalArguments().size() > 1) {
        result.err = QStringLiteral("Only one project file can be opened.\n") + usage;
        result.exitCode = 2;
    } else {
        // On success exitCode stays empty, which tells RunDesktop to start the program.
        if (!parser.positionalArguments().isEmpty())
            result.options.projectFile = parser.positionalArguments().constFirst();
        result.options.settingsFile = parser.value(settings);
    }
    return result;
}

TDesktop::TDesktop(const TDesktopOptions& options) {
    QCoreApplication::setApplicationVersion(QString::fromUtf8(kVersion));
    if (options.demo) demoDir_ = std::make_unique<QTemporaryDir>();
    QString settingsFile = options.settingsFile;
    // A demo never touches the user's own settings or recent list.
    if (settingsFile.isEmpty() && options.demo)
        settingsFile = demoDir_->filePath(QStringLiteral("settings.ini"));
    // An empty file name uses the default settings; any other name keeps the settings in that INI
    // file.
    settings_ = settingsFile.isEmpty() ? std::make_unique<TApplicationSettings>()
                                       : std::make_unique<TApplicationSettings>(settingsFile);
    mainForm_ = std::make_unique<TMainForm>(*settings_);
    if (demoDir_) mainForm_->SetScratchFolder(demoDir_->path());
    // A project named on the command line is opened inside RunCommand, so a failure to open it is
    // shown and start-up goes on.
    if (options.demo)
        StartDemo(options);
    else if (!options.projectFile.isEmpty())
        RunCommand([this, &options] { mainForm_->OpenProjectFile(options.projectFile); });
    aboutBox_ = std::make_unique<TAboutBox>(mainForm_.get());
    mainForm_->SetAboutBox(aboutBox_.get());
    ModResource();
    busErrorForm_ = std::make_unique<TBusErrorForm>(mainForm_.get());
    // Without the bus feature, no error form is handed over.
    if (auto* bus = mainForm_->Feature<TBusFeature>()) bus->SetBusErrorForm(busErrorForm_.get());
}

void TDesktop::StartDemo(const TDesktopOptions& options) {
    // A demo without a file of its own still opens a project named as a positional argument.
    const QString file = options.demoFile.isEmpty() ? options.projectFile : options.demoFile;
    // The lambda runs before StartDemo returns, so capturing by reference is enough. A failed
    // start or connection is shown in an error box and the window still comes up.
    RunCommand([&] {
        // A start that waits (a slow share) still ends at Ctrl+C: the loop then quits at once.
        try {
            // Only demoFile is passed to the simulator; a project named as a positional argument
            // is opened but not given to it.
            simulator_ = TEmbeddedSimulator::Start(options.demoFile, &TQuitOnSignals::Requested);
        } catch (const ESimStartStopped&) {
            // A quit request during start-up leaves no project opened and no connection made.
            return;
        }
        if (!file.isEmpty()) {
            mainForm_->OpenProjectFile(file);
        } else {
            // Without a file, a new project is made in the demo folder.
            TProject& project = mainForm_->Project();
            project.SetFileName(demoDir_->filePath(QStringLiteral("Demo.kdp")));
            project.SetName(QStringLiteral("Demo"));
            project.CreateNew(true);
        }
        // Connects over TCP to the port of the simulator started above, on the local machine.
        TBusFeature::TConnectionChoice choice;
        choice.tcp = true;
        choice.host = QStringLiteral("127.0.0.1");
        choice.tcpPort = simulator_->Port();
        if (auto* bus = mainForm_->Feature<TBusFeature>()) bus->Connect(choice);
    });
}

TDesktop::~TDesktop() {
    // These windows are the main window's children too; they go first so it does not free them.
    busErrorForm_.reset();
    aboutBox_.reset();
    // The window closes the transport before the simulator behind it stops.
    mainForm_.reset();
    simulator_.reset();
}

int RunDesktop(int argc, char** argv) {
    QStringList arguments;
    // argv[0] is kept, because the parser takes the first entry as the program's name.
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const TDesktopCommandLine commandLine = ParseDesktopCommandLine(arguments);
    // Any exit code, 0 included, ends the program before an application object or window exists.
    if (commandLine.exitCode) {
        Print(stdout, commandLine.out);
        Print(stderr, commandLine.err);
        return *commandLine.exitCode;
    }
    TApplication app(argc, argv);
    // Ctrl+C or a termination request ends the loop, so the demo's folder and simulator go too.
    const TQuitOnSignals quitOnSignals;
    // The desktop is destroyed as the stack unwinds, before the error is printed.
    try {
        TDesktop desktop(commandLine.options);
        desktop.MainForm().show();
        return app.exec();
    } catch (const std::exception& e) {
        Print(stderr, QString::fromUtf8(e.what()) + QLatin1Char('\n'));
        return 1;
    }
}

}  // namespace kalmor
