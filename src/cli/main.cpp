/*
 * Sets the application's name and version, then runs the command line through kalmor::cli::Run.
 */
#include <QCoreApplication>

#include "cli/cli.h"
#include "version.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("kalmorctl");
    QCoreApplication::setApplicationVersion(kalmor::kVersion);
    return kalmor::cli::Run(app.arguments());
}
