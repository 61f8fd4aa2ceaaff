// Starts the desktop program as kalmordesk does and ends it as soon as the main window has been
// shown and painted (with --demo: once it is connected to its virtual installation), so a timer of
// whole processes measures process start to a shown or a connected window:
//
//   farm-bench -n 20 -- env QT_QPA_PLATFORM=offscreen build-rel/bin/desktop_startup
//   farm-bench -n 20 -- env QT_QPA_PLATFORM=offscreen build-rel/bin/desktop_startup --demo

#include <QTemporaryDir>
#include <QTimer>

#include "project/application_settings.h"
#include "project/project.h"
#include "ui/frame/application.h"
#include "ui/frame/desktop.h"
#include "ui/frame/main_form.h"

int main(int argc, char** argv) {
    kalmor::TApplication app(argc, argv);
    QTemporaryDir dir;  // settings of its own, as the tests and demos use
    kalmor::TDesktopOptions options;
    options.settingsFile = dir.filePath(QStringLiteral("settings.ini"));
    // Connected with auto-write on, the window would warn in a box and wait for a person.
    kalmor::TApplicationSettings(options.settingsFile).SetAutoWrite(false);
    options.demo = app.arguments().contains(QStringLiteral("--demo"));
    kalmor::TDesktop desktop(options);
    desktop.MainForm().show();
    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, &app, [&] {
        if (!options.demo || desktop.MainForm().Project().Connected()) app.quit();
    });
    ready.start(0);
    return app.exec();
}
