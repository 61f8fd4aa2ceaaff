// Starts the desktop program as kalmordesk does and ends it as soon as the main window has been
// shown and painted, so a timer of whole processes measures process start to a shown window:
//
//   farm-bench -n 20 -- env QT_QPA_PLATFORM=offscreen build-rel/bin/desktop_startup

#include <QTemporaryDir>
#include <QTimer>

#include "ui/main/application.h"
#include "ui/main/desktop.h"
#include "ui/main/main_form.h"

int main(int argc, char** argv) {
    kalmor::TApplication app(argc, argv);
    QTemporaryDir dir;  // settings of its own, as the tests and demos use
    kalmor::TDesktop desktop({QString(), dir.filePath(QStringLiteral("settings.ini"))});
    desktop.MainForm().show();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
