#include <gtest/gtest.h>

#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>

#include "ui/frame/application.h"
#include "ui/gui_support.h"

namespace {
QString settingsFile;
}

namespace kalmor::test {
QString TestSettingsFile() {
    return settingsFile;
}
}  // namespace kalmor::test

// Desktop tests run without a display (unless told otherwise: the screenshots want a real X
// server), in one fixed locale, and never touch the user's settings.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    kalmor::TApplication app(argc, argv);
    QTemporaryDir home;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
    settingsFile = home.filePath(QStringLiteral("settings.ini"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
