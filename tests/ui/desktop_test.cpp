/*
 * Runs ParseDesktopCommandLine over a table of argument lists and checks the project and settings
 * files picked up, the exit code for runs that stop early, and the text written to stdout or
 * stderr.
 */
#include <gtest/gtest.h>

#include "ui/frame/desktop.h"

namespace kalmor {
namespace {

TEST(DesktopCommandLine, OptionsUsageErrorsAndEarlyExits) {
    const struct {
        QStringList arguments;
        // Empty when the program goes on to run; 0 for help and version, 2 for a usage error.
        std::optional<int> exitCode;
        const char* project;
        const char* settings;
        const char* output;  // in stdout, or in stderr for a usage error
    } cases[] = {
        {{}, std::nullopt, "", "", ""},
        {{"house.kdp"}, std::nullopt, "house.kdp", "", ""},
        {{"--settings", "t.ini", "house.kdp"}, std::nullopt, "house.kdp", "t.ini", ""},
        {{"--settings=t.ini"}, std::nullopt, "", "t.ini", ""},
        {{"--help"}, 0, "", "", "Usage: kalmordesk [options] [project]"},
        {{"--version"}, 0, "", "", "KalmorDesk 8.0.0"},
        {{"--bogus"}, 2, "", "", "Unknown option 'bogus'."},
        {{"--settings"}, 2, "", "", "Missing value after '--settings'."},
        {{"a.kdp", "b.kdp"}, 2, "", "", "Usage: kalmordesk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // The program name is put in front, as argv[0] would be.
        const TDesktopCommandLine result =
            ParseDesktopCommandLine(QStringList{"kalmordesk"} + c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.options.projectFile, QString::fromLatin1(c.project));
        EXPECT_EQ(result.options.settingsFile, QString::fromLatin1(c.settings));
        // A usage error (code 2) must write to err; every other case writes to out and leaves err
        // empty. An empty expected text is contained in any output.
        const QString& text = c.exitCode == 2 ? result.err : result.out;
        EXPECT_TRUE(text.contains(QLatin1String(c.output))) << text.toStdString();
        if (c.exitCode != 2) {
            EXPECT_TRUE(result.err.isEmpty());
        }
    }
}

}  // namespace
}  // namespace kalmor
