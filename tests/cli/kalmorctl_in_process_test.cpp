// kalmorctl commands run in-process, where a test can swap in a module class that misbehaves.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "model/families/buttons.h"
#include "support/ctl_in_process.h"
#include "support/test_module.h"

namespace kalmor {
namespace {

using Result = test::InProcessResult;

// Every test in this file runs commands through this wrapper. Each command then runs inside the
// test process and builds its modules with whatever factory the test has installed through
// SetModuleFactory.
Result Ctl(const QStringList& args) {
    return test::CtlInProcess(args);
}

// A push-button module whose encoder always fails.
class TUnencodable : public TKXBTN {
public:
    // Constructed as a KXBTN8, so any command that creates that type gets this subclass once the
    // factory is swapped in. The 8 is passed through to TKXBTN unchanged.
    TUnencodable() : TKXBTN(TModuleType::KXBTN8, 8) {}

protected:
    // The text "encoder broke" reappears at the end of the write's expected failure line. Changing
    // it means changing that expected output too.
    void SerializeMemory(int) override { throw std::runtime_error("encoder broke"); }
};

TEST(KalmorctlInProcessTest, ModuleWhoseEncodingFailsIsNotWritten) {
    // SetModuleFactory returns the factory it replaces. Keeping it lets the test put it back after
    // the write, because the registration is process-wide and later tests in the same process
    // would otherwise get the broken encoder.
    const TModuleFactory previous =
        SetModuleFactory(TModuleType::KXBTN8, [] { return std::make_unique<TUnencodable>(); });
    QTemporaryDir dir;
    const QString project = dir.filePath("p.kdp");
    ASSERT_EQ(Ctl({"project", "new", project, "--name", "P"}).exitCode, 0);
    const Result add =
        Ctl({"project", "add-module", project, "--type", "KXBTN8", "--address", "01"});
    // add-module still exits 0 and reports the serialization failure only as a warning on stderr.
    // The project file therefore holds a module whose memory could not be encoded.
    EXPECT_EQ(add.exitCode, 0);
    EXPECT_TRUE(add.err.contains("warning: Error serializing")) << add.err.toStdString();

    // The simulator serves the project itself, so the module's type check passes.
    const Result write = Ctl({"--sim=" + project, "write", project});
    // Restored right after the write, the last command that needs the broken encoder.
    SetModuleFactory(TModuleType::KXBTN8, previous);
    EXPECT_EQ(write.exitCode, 1) << write.err.toStdString();
    // The write exits 1 and prints one line on stdout per failed module: the address, the generic
    // serialization message naming the module, then the thrown text.
    EXPECT_EQ(write.out,
              "01 failed: Error serializing memory for module 01. Message: encoder broke\n");
}

TEST(KalmorctlInProcessTest, ActionThatDoesNotFitItsTableFails) {
    // A first-generation relay at build 2068 keeps, per action code, the initiators of six
    // modules: a seventh module's button with the same code has no room.
    QTemporaryDir dir;
    const QString project = dir.filePath("full.kdp");
    ASSERT_EQ(Ctl({"project", "new", project, "--name", "Full"}).exitCode, 0);
    ASSERT_EQ(Ctl({"project", "add-module", project, "--type", "KXREL1", "--address", "10",
                   "--build", "0814"})
                  .exitCode,
              0);
    // Modules 01 through 07 each add an action with code 2 whose subject is relay 10 channel 1.
    // The first six fit the relay's table and exit 0; the seventh exits 1.
    for (int i = 1; i <= 7; ++i) {
        // Pads i to two decimal digits, so i = 7 gives "07". For i up to 7 the decimal and
        // hexadecimal forms are the same, and none collides with the relay at 10.
        const QString address = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_EQ(Ctl({"project", "add-module", project, "--type", "KXBTN8", "--address", address})
                      .exitCode,
                  0);
        const Result add = Ctl({"project", "add-action", project, "--subject", "10:1",
                                "--initiator", address + ":1", "--code", "2"});
        EXPECT_EQ(add.exitCode, i <= 6 ? 0 : 1) << i << ": " << add.err.toStdString();
        if (i == 7) {
            EXPECT_TRUE(add.err.contains("could not be stored in the module's memory"))
                << add.err.toStdString();
        }
    }
}

// Builds whose memory keeps no actions (or no channel names either) refuse the edit instead of
// saving what the next write would silently drop; the project file stays as it was.
TEST(KalmorctlInProcessTest, BuildsThatStoreNothingRefuseNamesAndActions) {
    // One module type and build, with whether renaming a channel (names) and adding an action
    // (actions) are expected to succeed.
    struct Case {
        const char* type;
        const char* build;
        bool names;
        bool actions;
    };
    const Case cases[] = {
        {"KXSHT2", "0803", false, false}, {"KXSHT2", "0804", false, false},
        {"KXSHT2", "0813", false, false}, {"KXSHT2", "0814", false, false},
        {"KXSHT2", "0805", true, true},   {"KXDIM1", "0744", true, false},
        {"KXDIM1", "0818", true, false},  {"KXDIM1", "0819", true, true},
        {"KXREL1", "0800", true, false},
    };
    // One directory and one project path serve every case. The --force on project new overwrites
    // the file the previous case left behind.
    QTemporaryDir dir;
    const QString project = dir.filePath("builds.kdp");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.build);
        ASSERT_EQ(Ctl({"project", "new", project, "--name", "B", "--force"}).exitCode, 0);
        // The push button at 01 is the action's initiator in every case.
        ASSERT_EQ(
            Ctl({"project", "add-module", project, "--type", "KXBTN8", "--address", "01"}).exitCode,
            0);
        ASSERT_EQ(Ctl({"project", "add-module", project, "--type", c.type, "--address", "20",
                       "--build", c.build})
                      .exitCode,
                  0);
        // Reads the whole project file on each call, or returns an empty array if the file cannot
        // be opened. Byte-for-byte comparison then shows whether a refused command touched the
        // file.
        auto contents = [&] {
            QFile file(project);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray before = contents();

        const Result rename =
            Ctl({"project", "rename", project, "--module", "20", "--channel", "1", "--name", "X"});
        EXPECT_EQ(rename.exitCode, c.names ? 0 : 1) << rename.err.toStdString();
        if (!c.names) {
            // Build comes first, then type: for the first row the expected text is "Build 0803 of
            // module 20. KXSHT2 does not store channel names."
            EXPECT_TRUE(rename.err.contains(
                QStringLiteral("Build %1 of module 20. %2 does not store channel names.")
                    .arg(c.build, c.type)))
                << rename.err.toStdString();
            EXPECT_EQ(contents(), before);
        }
        // Taken again after the rename, because an accepted rename changes the file and the action
        // check must compare against that newer state.
        const QByteArray beforeAction = contents();
        const Result add = Ctl({"project", "add-action", project, "--subject", "20:1",
                                "--initiator", "01:1", "--code", "1"});
        EXPECT_EQ(add.exitCode, c.actions ? 0 : 1) << add.err.toStdString();
        if (!c.actions) {
            EXPECT_TRUE(
                add.err.contains(QStringLiteral("Build %1 of module 20. %2 does not store actions.")
                                     .arg(c.build, c.type)))
                << add.err.toStdString();
            EXPECT_EQ(contents(), beforeAction);
        }
    }
}

}  // namespace
}  // namespace kalmor
