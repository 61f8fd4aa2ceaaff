#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include "version.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("kalmorctl");
    QCoreApplication::setApplicationVersion(kalmor::kVersion);
    QCommandLineParser parser;
    parser.setApplicationDescription("KalmorDesk command line");
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    QTextStream err(stderr);
    if (!parser.parse(app.arguments())) {
        err << parser.errorText() << '\n';
        return 2;
    }
    if (parser.isSet(version)) {
        QTextStream(stdout) << "kalmorctl " << kalmor::kVersion << '\n';
        return 0;
    }
    if (parser.isSet(help)) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    err << "kalmorctl: no command given (see --help)\n";
    return 2;
}
