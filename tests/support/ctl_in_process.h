#pragma once

// kalmorctl run inside the test process, where a test can swap in module classes of its own.

#include <QString>
#include <QStringList>
#include <QTextStream>

#include "cli/cli.h"

namespace kalmor::test {

struct InProcessResult {
    int exitCode;
    QString out;
    QString err;
};

inline InProcessResult CtlInProcess(const QStringList& args) {
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    const int code = cli::Run(QStringList{"kalmorctl"} + args, outStream, errStream);
    outStream.flush();
    errStream.flush();
    return {code, out, err};
}

}  // namespace kalmor::test
