// Writes the largest project (see large_project.h) to a file, for the figures taken with other
// tools on the same file (xmllint, /usr/bin/time, kalmorctl project show).
//
//   build-rel/bin/make_large_project OUT.kdp [--controllers N]

#include <cstdio>
#include <exception>

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include "large_project.h"

namespace {

const char* const kUsage =
    "usage: make_large_project OUT.kdp [--controllers N]\n"
    "Writes the largest project the file format has to carry: a module on every address from 00\n"
    "up, every name and action table filled, N temperature controllers among them (20).\n";

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    kalmor::bench::TLargeProjectShape shape;
    const qsizetype option = args.indexOf(QStringLiteral("--controllers"));
    if (option >= 0 && option + 1 < args.size()) {
        shape.controllers = args[option + 1].toInt();
        args.remove(option, 2);
    }
    // An option it does not know is no file name.
    if (args.size() != 1 || args[0].startsWith(QLatin1Char('-'))) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        kalmor::bench::WriteLargeProject(args[0], shape);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_large_project: %s\n", e.what());
        return 1;
    }
    std::printf("%s: %d modules (%d KXCLM1), %lld bytes\n", qPrintable(args[0]), shape.modules,
                shape.controllers, static_cast<long long>(QFileInfo(args[0]).size()));
    return 0;
}
