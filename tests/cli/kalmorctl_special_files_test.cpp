// kalmorctl handed paths that name no file to read: a pipe without a writer, a device, a folder,
// a link to a pipe, nothing. Run as a separate process, so a program that waits on the pipe is
// seen to hang and is killed.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "support/cli_process.h"
#include "support/special_paths.h"

namespace kalmor {
namespace {

using test::CtlResult;
using test::SpecialPath;

// Generous: a refusal comes at once, a wait on the pipe never ends.
constexpr int kBoundMs = 10000;

// Every command that reads a path from the user refuses what is no regular file in the same
// words, before it takes a lock, and says of a missing file what it always said.
TEST(KalmorctlSpecialFilesTest, EveryReaderRefusesWhatIsNoRegularFile) {
    const test::SpecialPaths paths;
    ASSERT_TRUE(paths.Ready());
    QTemporaryDir dir;
    const QString project = dir.filePath("p.kdp");
    ASSERT_EQ(test::RunCtl({"project", "new", project, "--name", "P"}).exitCode, 0);
    ASSERT_EQ(
        test::RunCtl({"project", "add-module", project, "--type", "KXBTN8", "--address", "01"})
            .exitCode,
        0);
    // The messages: %1 the path, %2 what it is.
    const struct {
        const char* name;
        QStringList arguments;  // %1 the path
        QString refused;
        QString missing;  // empty: a missing path is no fault here
    } commands[] = {
        {"project show", {"project", "show", "%1"}, "%2", "Project file not found: %1"},
        {"read", {"--sim", "read", "%1"}, "%2", "Project file not found: %1"},
        {"scan into a project", {"--sim", "scan", "--last", "00", "--project", "%1"}, "%2", ""},
        {"the simulator's project",
         {"--sim=%1", "scan", "--last", "00"},
         "%2",
         "Could not read project file \"%1\": No such file or directory"},
        {"dump import",
         {"dump", "import", project, "--address", "01", "%1"},
         "Cannot import \"%1\": %2",
         "Cannot import \"%1\": File not found"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.name);
        for (const SpecialPath& path : paths.All()) {
            SCOPED_TRACE(path.what);
            if (path.Missing() && command.missing.isEmpty()) continue;
            const auto fill = [&](QString text) {
                return text.replace("%1", path.path).replace("%2", path.Refusal());
            };
            QStringList arguments;
            for (const QString& argument : command.arguments) arguments << fill(argument);
            const CtlResult result = test::RunProgram("kalmorctl", arguments, kBoundMs);
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(
                result.err,
                "kalmorctl: " + fill(path.Missing() ? command.missing : command.refused) + "\n");
            EXPECT_FALSE(QFile::exists(path.path + ".lock"));
        }
    }
}

}  // namespace
}  // namespace kalmor
