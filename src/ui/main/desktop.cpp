/*
 * Reads the program's arguments into either an immediate end (help, version or a usage error, with
 * the text to print and an exit code) or the options for a run, and then starts the program.
 * RunDesktop parses before any application object exists. It creates the TApplication only when no
 * exit code was set. TDesktop then builds the settings, the help resources, the main window, the
 * project from the command line and the About box, in that order. It frees the About box before
 * the window.
 */
#include "ui/main/desktop.h"

#include <cstdio>

#include <QCommandLineParser>
#include <QRegularExpression>

#include "project/application_settings.h"
#include "ui/main/about_box.h"
#include "ui/main/application.h"
#include "ui/main/help_window.h"
#include "ui/main/main_form.h"
#include "ui/main/mod_resource.h"
#include "version.h"

namespace kalmor {

namespace {

// Empty text writes nothing, so a result that carries only error text leaves stdout untouched. The
// text goes out in the local 8-bit encoding, as the console expects.
void Print(FILE* stream, const QString& text) {
    if (!text.isEmpty()) std::fputs(text.toLocal8Bit().constData(), stream);
}

}  // namespace

// The outcomes are checked in a fixed order: a parse error wins over --help, --help over
// --version, and both over extra project files. For example, "--version a b" prints the version
// and exits 0, while "a b" alone gives exit code 2 with the message and usage on err. Only the
// last branch leaves exitCode empty, and RunDesktop starts the program only on that branch.
TDesktopCommandLine ParseDesktopCommandLine(const QStringList& arguments) {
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

    TDesktopCommandLine result;
    // The command line is read before any application object exists (so --help works without a
    // display), when Qt may not know the program's name yet.
    QString usage = parser.helpText();
    // The anchor limits the change to the "Usage:" word at the very start of the help text; the
    // rest of the text is kept as Qt wrote it.
    usage.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")),
                  QStringLiteral("Usage: kalmordesk"));
    // parse, unlike process, neither prints nor exits on its own, so every outcome is returned to
    // the caller as text and a code.
    if (!parser.parse(arguments)) {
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
        if (!parser.positionalArguments().isEmpty())
            result.options.projectFile = parser.positionalArguments().constFirst();
        // When --settings is absent the value is empty, which the constructor reads as the user's
        // own settings.
        result.options.settingsFile = parser.value(settings);
    }
    return result;
}

TDesktop::TDesktop(const TDesktopOptions& options) {
    QCoreApplication::setApplicationVersion(QString::fromUtf8(kVersion));
    // An empty settings file name selects the default store; any other name keeps the settings in
    // that file.
    settings_ = options.settingsFile.isEmpty()
                    ? std::make_unique<TApplicationSettings>()
                    : std::make_unique<TApplicationSettings>(options.settingsFile);
    InitHelpResources();
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(kProductName));
    mainForm_ = std::make_unique<TMainForm>(*settings_);
    // The project opens only once the main window exists, and before the About box is made.
    if (!options.projectFile.isEmpty())
        RunCommand([this, &options] { mainForm_->OpenProjectFile(options.projectFile); });
    // The main window is the About box's parent, and it is handed the box so that ShowAboutBox
    // uses it rather than making one of its own.
    aboutBox_ = std::make_unique<TAboutBox>(mainForm_.get());
    mainForm_->SetAboutBox(aboutBox_.get());
    ModResource();
}

TDesktop::~TDesktop() {
    // The About box is the window's child too; it goes first so the window does not free it.
    aboutBox_.reset();
    // settings_ is destroyed last, after the window that holds a reference to it.
    mainForm_.reset();
}

int RunDesktop(int argc, char** argv) {
    QStringList arguments;
    // argv[0] is kept as the first entry because QCommandLineParser::parse treats the first
    // argument as the program name and skips it.
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const TDesktopCommandLine commandLine = ParseDesktopCommandLine(arguments);
    // Help and version text go to stdout with code 0, and errors go to stderr with code 2. Each
    // stream is written only when it has text.
    if (commandLine.exitCode) {
        Print(stdout, commandLine.out);
        Print(stderr, commandLine.err);
        return *commandLine.exitCode;
    }
    TApplication app(argc, argv);
    // The desktop is declared after app, so it is destroyed while the application object still
    // exists.
    TDesktop desktop(commandLine.options);
    desktop.MainForm().show();
    return app.exec();
}

}  // namespace kalmor
