#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kalmor {

class TAboutBox;
class TApplicationSettings;
class TBusErrorForm;
class TEmbeddedSimulator;
class TMainForm;

// What the command line asks of the desktop program.
struct TDesktopOptions {
    QString projectFile;   // empty: none
    QString settingsFile;  // empty: the user's own settings (a demo: throw-away ones)
    // Works with the virtual installation inside the program: the demo installation, or the
    // modules of demoFile, which is then opened too.
    bool demo = false;
    QString demoFile;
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
// until needed. Freed in reverse: the window closes the transport before a demo's simulator
// stops.
class TDesktop {
public:
    explicit TDesktop(const TDesktopOptions& options);
    ~TDesktop();

    TApplicationSettings& Settings() const { return *settings_; }
    TMainForm& MainForm() const { return *mainForm_; }
    TAboutBox& AboutBox() const { return *aboutBox_; }
    TBusErrorForm& BusErrorForm() const { return *busErrorForm_; }
    // The demo's virtual installation; null without --demo.
    TEmbeddedSimulator* Simulator() const { return simulator_.get(); }
    // The demo's folder for its project and settings, removed with the desktop.
    QString DemoFolder() const { return demoDir_ ? demoDir_->path() : QString(); }

private:
    void StartDemo(const TDesktopOptions& options);

    std::unique_ptr<QTemporaryDir> demoDir_;
    std::unique_ptr<TEmbeddedSimulator> simulator_;
    std::unique_ptr<TApplicationSettings> settings_;
    std::unique_ptr<TMainForm> mainForm_;
    std::unique_ptr<TAboutBox> aboutBox_;
    std::unique_ptr<TBusErrorForm> busErrorForm_;
};

// The whole program: reads the command line, starts up, shows the main window and runs until it
// closes. The exit code.
int RunDesktop(int argc, char** argv);

}  // namespace kalmor
