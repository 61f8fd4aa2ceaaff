#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

namespace kalmor {

class TAboutBox;
class TApplicationSettings;
class TMainForm;

// What the command line asks of the desktop program.
struct TDesktopOptions {
    QString projectFile;   // empty: none
    QString settingsFile;  // empty: the user's own settings
};

// The outcome of reading the command line: the options, or the exit code and what to print when
// the program ends at once (help, version, a usage error).
struct TDesktopCommandLine {
    TDesktopOptions options;
    std::optional<int> exitCode;
    QString out;
    QString err;
};

TDesktopCommandLine ParseDesktopCommandLine(const QStringList& arguments);

// The program's long-lived objects, made in start-up order: the settings, the help, the main
// window (which opens the project named on the command line), then the windows kept hidden
// until needed. Freed in reverse.
class TDesktop {
public:
    explicit TDesktop(const TDesktopOptions& options);
    ~TDesktop();

    TApplicationSettings& Settings() const { return *settings_; }
    TMainForm& MainForm() const { return *mainForm_; }
    TAboutBox& AboutBox() const { return *aboutBox_; }

private:
    std::unique_ptr<TApplicationSettings> settings_;
    std::unique_ptr<TMainForm> mainForm_;
    std::unique_ptr<TAboutBox> aboutBox_;
};

// The whole program: reads the command line, starts up, shows the main window and runs until it
// closes. The exit code.
int RunDesktop(int argc, char** argv);

}  // namespace kalmor
