// kalmorctl end to end against kalmorsim as a separate process (its `mem`, `stats` and `list`
// show what reached it). Named *_serial_test so it runs alone: it starts several processes.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/types.h>
#include <csignal>

#include "support/cli_process.h"
#include "support/paths.h"

namespace kalmor {
namespace {

using test::CtlResult;
using test::RunCtl;
using test::SimProcess;

using Action = std::tuple<QString, QString, int>;

// Fails the test softly, with the path in the message, when the file cannot be opened. Reading
// then yields no bytes, Qt parses them as a null document, and the caller gets an empty object, so
// later comparisons fail rather than crash.
QJsonObject ReadJson(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Linear search of the "modules" array by the address text as the tool writes it, two hex digits
// such as "11". An absent module gives an empty object whose fields read back as empty strings and
// zeros, so callers that need the module check isEmpty first.
QJsonObject ModuleAt(const QJsonObject& project, const QString& address) {
    for (const auto& value : project["modules"].toArray()) {
        if (value.toObject()["address"].toString() == address) return value.toObject();
    }
    return {};
}

// Keeps only actions whose subject is a channel of this module. With address "11" the prefix is
// "11:", so "11:4" counts while an action listed here for another subject does not. A set of
// (subject, initiator, code) triples makes comparisons ignore the order of channels and actions
// and folds duplicates into one.
std::set<Action> SubjectActions(const QJsonObject& module) {
    std::set<Action> actions;
    const QString prefix = module["address"].toString() + ":";
    for (const auto& channel : module["channels"].toArray()) {
        for (const auto& value : channel.toObject()["actions"].toArray()) {
            const QJsonObject action = value.toObject();
            if (action["subject"].toString().startsWith(prefix))
                actions.insert({action["subject"].toString(), action["initiator"].toString(),
                                action["code"].toInt()});
        }
    }
    return actions;
}

// Each test gets its own temporary folder for project and dump files. QTemporaryDir removes it
// with the fixture, so no file carries over from one test to the next.
class KalmorctlTest : public ::testing::Test {
protected:
    // ASSERT stops the test here if the folder could not be made, before any path into it is used.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const QString& name) const { return dir.filePath(name); }
    // The connection and timeout go before the command because they are global options; the usage
    // cases below write them the same way, "--tcp", address, then "scan".
    CtlResult Ctl(const SimProcess& sim, QStringList args) {
        return RunCtl(QStringList{"--tcp", sim.Tcp(), "--timeout", "5"} + args);
    }
    QTemporaryDir dir;
};

TEST_F(KalmorctlTest, ScanFindsEveryModuleOfTheDemoAsTheSimulatorListsIt) {
    SimProcess sim({"--demo"});
    ASSERT_TRUE(sim.Started());
    const QStringList listed = sim.Command("list", 20);
    const CtlResult scan = Ctl(sim, {"scan"});
    ASSERT_EQ(scan.exitCode, 0) << scan.err.toStdString();
    // The expected output is the simulator's own list minus each line whose first two characters
    // the scan named in an "unknown type" warning. Order is kept, so the scan must report modules
    // in the same order the simulator lists them.
    QStringList expected;
    for (const QString& line : listed) {
        // Types the tool has a class for are listed; the others are warned about.
        if (!scan.err.contains(QStringLiteral("warning: %1 unknown type").arg(line.left(2))))
            expected << line;
    }
    EXPECT_EQ(scan.out.split('\n', Qt::SkipEmptyParts), expected);
}

TEST_F(KalmorctlTest, ReadGivesTheDemoNamesAndActions) {
    SimProcess sim({"--demo"});
    ASSERT_TRUE(sim.Started());
    const QString project = Path("demo.kdp");
    ASSERT_EQ(Ctl(sim, {"scan", "--project", project}).exitCode, 0);
    // `read` fills the images of the scanned modules from the bus. `project show --json` below
    // runs with no connection and reads only the saved file.
    const CtlResult read = Ctl(sim, {"read", project});
    // Only the absence of "failed" in the per-module lines is checked here, not the exit code.
    // Both streams go into the message.
    EXPECT_FALSE(read.out.contains("failed")) << read.out.toStdString() << read.err.toStdString();
    const CtlResult show = RunCtl({"project", "show", "--json", project});
    ASSERT_EQ(show.exitCode, 0) << show.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(show.out.toUtf8()).object();
    // Each fixture module gives address, type, build, serial, the names of its first channels in
    // order, and its actions as [subject, initiator, code] arrays.
    const QJsonObject expected = ReadJson(test::Fixture(QStringLiteral("demo_expected.json")));
    for (const auto& value : expected["modules"].toArray()) {
        const QJsonObject want = value.toObject();
        const QString address = want["address"].toString();
        const QJsonObject got = ModuleAt(json, address);
        ASSERT_FALSE(got.isEmpty()) << address.toStdString();
        for (const char* key : {"type", "build", "serial"})
            EXPECT_EQ(got[key].toString(), want[key].toString()) << address.toStdString() << key;
        const QJsonArray names = want["names"].toArray();
        const QJsonArray channels = got["channels"].toArray();
        // A module may have more channels than the fixture names. Only the first names.size()
        // channels are compared, by position.
        ASSERT_GE(channels.size(), names.size()) << address.toStdString();
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ(channels[i].toObject()["name"].toString(), names[i].toString())
                << address.toStdString() << " channel " << i + 1;
        std::set<Action> wanted;
        for (const auto& a : want["actions"].toArray()) {
            const QJsonArray t = a.toArray();
            wanted.insert({t[0].toString(), t[1].toString(), t[2].toInt()});
        }
        EXPECT_EQ(SubjectActions(got), wanted) << address.toStdString();
        // Zero changed bytes right after a read means the saved image holds nothing that still has
        // to be written to the module.
        EXPECT_EQ(got["changedBytes"].toInt(), 0) << address.toStdString();
    }
}

TEST_F(KalmorctlTest, ChangedOnlyWriteSendsExactlyTheNewActionAndThenNothing) {
    SimProcess sim({"--demo"});
    ASSERT_TRUE(sim.Started());
    const QString project = Path("demo.kdp");
    ASSERT_EQ(Ctl(sim, {"scan", "--first", "01", "--last", "11", "--project", project}).exitCode,
              0);
    ASSERT_EQ(Ctl(sim, {"read", project}).exitCode, 0);
    // `mem 11` answers with one line: module 11's memory as hex text, two characters per byte, so
    // byte offset n is character 2n.
    const QString before = sim.Command("mem 11")[0];
    // Relay 4 (Bathroom) of the KXREL4 gets its first action: from the kitchen panel's button 2.
    const CtlResult add = RunCtl({"project", "add-action", project, "--subject", "11:4",
                                  "--initiator", "04:2", "--code", "9", "--params", "1,2,3"});
    ASSERT_EQ(add.exitCode, 0) << add.err.toStdString();
    const CtlResult write = Ctl(sim, {"write", project, "--changed-only"});
    ASSERT_EQ(write.exitCode, 0) << write.out.toStdString() << write.err.toStdString();
    const QString after = sim.Command("mem 11")[0];
    ASSERT_EQ(after.size(), before.size());
    // The table of relay 4 starts at 768: one six-byte entry, nothing else changes.
    QString expected = before;
    // Byte 768 is character 1536. The 12 characters replaced are the six bytes 04 02 09 01 02 03:
    // initiator address 04, its mask 02, code 9, then the three parameters given with --params.
    expected.replace(768 * 2, 12, "040209010203");
    EXPECT_EQ(after, expected);

    // The stats are taken after the first write, so any frame the second write sends shows up as a
    // rise in the count of its code.
    const auto stats = sim.Stats();
    const CtlResult again = Ctl(sim, {"write", project, "--changed-only"});
    EXPECT_EQ(again.exitCode, 0);
    const auto statsAgain = sim.Stats();
    // A code never seen is absent from the stats and counts as 0. The second changed-only write
    // must add no frame of either code, because the first write left nothing marked changed.
    for (int code : {0xFC, 0xCA}) {
        const int was = stats.count(code) ? stats.at(code) : 0;
        const int now = statsAgain.count(code) ? statsAgain.at(code) : 0;
        EXPECT_EQ(now, was) << "writes of code " << code;
    }
}

// A relay module read into a project without its buttons' modules keeps the entries it could
// not resolve: writing it back after a rename leaves its tables as they were, and once the
// buttons' modules are in the project the entries are actions again.
TEST_F(KalmorctlTest, EntriesOfModulesNotInTheProjectSurviveAWriteAndResolveLater) {
    SimProcess sim({"--demo"});
    ASSERT_TRUE(sim.Started());
    const QString project = Path("relays.kdp");
    // Only module 11 goes into the project, so the initiator modules its tables refer to are not
    // in it.
    ASSERT_EQ(Ctl(sim, {"scan", "--first", "11", "--last", "11", "--project", project}).exitCode,
              0);
    const CtlResult read = Ctl(sim, {"read", project});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    // The read still succeeds. It reports on stderr the references it could not resolve.
    EXPECT_TRUE(read.err.contains("Invalid module reference")) << read.err.toStdString();
    const QString before = sim.Command("mem 11")[0];

    const QJsonObject alone = ModuleAt(
        QJsonDocument::fromJson(RunCtl({"project", "show", "--json", project}).out.toUtf8())
            .object(),
        "11");
    EXPECT_TRUE(SubjectActions(alone).empty());
    // Channel index 0 is relay 1. Its table entries that name modules outside the project are kept
    // under "unresolved" instead of becoming actions.
    const QJsonArray kept = alone["channels"].toArray()[0].toObject()["unresolved"].toArray();
    ASSERT_FALSE(kept.isEmpty());
    const QJsonObject first = kept[0].toObject();
    // The six-byte entry by which button 2 of the module at 01 toggles relay 1.
    EXPECT_EQ(first["raw"].toString(), "010209000000");
    // Address, mask and code are the first three bytes of the raw entry split out: 01, 02 and 09
    // become "01", "02" and 9.
    EXPECT_EQ(first["address"].toString(), "01");
    EXPECT_EQ(first["mask"].toString(), "02");
    EXPECT_EQ(first["code"].toInt(), 9);
    EXPECT_TRUE(RunCtl({"project", "show", project})
                    .out.contains(QStringLiteral("unresolved %1 from %2:%3")
                                      .arg(first["raw"].toString(), first["address"].toString(),
                                           first["mask"].toString())));

    ASSERT_EQ(RunCtl({"project", "rename", project, "--module", "11", "--channel", "1", "--name",
                      "Renamed"})
                  .exitCode,
              0);
    // After the rename, a changed-only write must leave every table byte as it was read, so the
    // unresolved entries go back unchanged.
    const CtlResult write = Ctl(sim, {"write", project, "--changed-only"});
    ASSERT_EQ(write.exitCode, 0) << write.out.toStdString() << write.err.toStdString();
    QString expected = before;
    // Offset 240 is character 480. The 32 characters are 16 bytes: the seven ASCII bytes of
    // "Renamed" followed by nine FF bytes.
    expected.replace(240 * 2, 32, "52656E616D6564FFFFFFFFFFFFFFFFFF");  // the name of relay 1
    EXPECT_EQ(sim.Command("mem 11")[0], expected);

    // Scanning 01 to 10 into the same project adds the initiators' modules while module 11 stays
    // in it. Its kept entries can then resolve to actions.
    ASSERT_EQ(Ctl(sim, {"scan", "--first", "01", "--last", "10", "--project", project}).exitCode,
              0);
    const QJsonObject joined = ModuleAt(
        QJsonDocument::fromJson(RunCtl({"project", "show", "--json", project}).out.toUtf8())
            .object(),
        "11");
    EXPECT_FALSE(SubjectActions(joined).empty());
    // The JSON writer adds "unresolved" only when a channel has such entries, so its absence on
    // every channel means all of them resolved.
    for (const auto& channel : joined["channels"].toArray())
        EXPECT_FALSE(channel.toObject().contains("unresolved"));
}

// A module of another build or type on the bus is refused before anything of its memory moves;
// --adopt-build lets the project take the bus's build instead.
TEST_F(KalmorctlTest, ModulesOfAnotherBuildOrTypeAreRefused) {
    SimProcess sim({"--demo"});
    ASSERT_TRUE(sim.Started());
    const QString project = Path("refused.kdp");
    // Modules added by hand carry build 0000, as the messages below show. The simulator's 01 has
    // build 0105, and its 02 is a KXCON6, not a KXREL1.
    ASSERT_EQ(RunCtl({"project", "new", project, "--name", "R"}).exitCode, 0);
    ASSERT_EQ(
        RunCtl({"project", "add-module", project, "--type", "KXBTN8", "--address", "01"}).exitCode,
        0);
    ASSERT_EQ(
        RunCtl({"project", "add-module", project, "--type", "KXREL1", "--address", "02"}).exitCode,
        0);
    const QString wrongType =
        "02 failed: Module 02. KXREL1 is a KXCON6 on the bus, not a KXREL1 as in the project; it "
        "was not transferred.\n";
    // Both directions refuse both modules with exit 1. They report the modules in address order,
    // one line each.
    for (const char* command : {"read", "write"}) {
        SCOPED_TRACE(command);
        const CtlResult refused = Ctl(sim, {command, project});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.out,
                  "01 failed: Module 01. KXBTN8 has build 0105 on the bus but build 0000 in the "
                  "project; it was not transferred. (--adopt-build takes the module's build)\n" +
                      wrongType);
    }
    const auto stats = sim.Stats();
    // None of these codes reached the simulator across the two refused runs, so nothing of either
    // module's memory moved. Counting a key that was never seen gives 0.
    for (int code : {0xC9, 0xCA, 0xCB, 0xFC, 0xFD}) EXPECT_EQ(stats.count(code), 0u) << code;

    // --adopt-build lets 01 be read and takes its build. The type mismatch at 02 is still refused,
    // so the exit code stays 1.
    const CtlResult adopted = Ctl(sim, {"read", project, "--adopt-build"});
    EXPECT_EQ(adopted.exitCode, 1);
    EXPECT_EQ(adopted.out, "01 ok\n" + wrongType);
    const QJsonObject json =
        QJsonDocument::fromJson(RunCtl({"project", "show", "--json", project}).out.toUtf8())
            .object();
    EXPECT_EQ(ModuleAt(json, "01")["build"].toString(), "0105");
    // 02 was not transferred, so it keeps the build it was added with.
    EXPECT_EQ(ModuleAt(json, "02")["build"].toString(), "0000");
}

TEST_F(KalmorctlTest, SilentModuleFailsWhileTheOthersAreReadAndKeepsItsImage) {
    SimProcess sim({"--demo"});
    ASSERT_TRUE(sim.Started());
    const QString project = Path("demo.kdp");
    ASSERT_EQ(Ctl(sim, {"scan", "--first", "01", "--last", "02", "--project", project}).exitCode,
              0);
    ASSERT_EQ(Ctl(sim, {"read", project}).exitCode, 0);
    const QString before = RunCtl({"project", "show", "--json", project}).out;
    sim.Command("silent 01 on", 0);
    // With --retries 0, the first missing answer fails module 01. Module 02 is still read and
    // reported after it.
    const CtlResult read = Ctl(sim, {"read", project, "--retries", "0"});
    // The exit code is 1 when any module fails, even though another one succeeded.
    EXPECT_EQ(read.exitCode, 1);
    EXPECT_EQ(read.out, "01 failed: no answer\n02 ok\n");
    // The failed module's image is the one it had, not the half-read one.
    EXPECT_EQ(RunCtl({"project", "show", "--json", project}).out, before);
}

TEST_F(KalmorctlTest, InterruptSavesTheModulesAlreadyRead) {
    SimProcess sim({"--demo", "--frame-ms", "5"});
    ASSERT_TRUE(sim.Started());
    const QString project = Path("demo.kdp");
    ASSERT_EQ(Ctl(sim, {"scan", "--first", "01", "--last", "11", "--project", project}).exitCode,
              0);
    // Started directly rather than through RunCtl so the test can signal it while it runs. No
    // --timeout is passed here.
    QProcess read;
    read.start(test::Program(QStringLiteral("kalmorctl")), {"--tcp", sim.Tcp(), "read", project});
    ASSERT_TRUE(read.waitForStarted());
    QByteArray out;
    // Polls stdout in 100 ms steps until module 01 is reported. The loop also ends if the process
    // exits early, and the checks below then fail.
    while (!out.contains("01 ok") && read.state() == QProcess::Running) {
        read.waitForReadyRead(100);
        out += read.readAllStandardOutput();
    }
    ::kill(static_cast<pid_t>(read.processId()), SIGINT);
    ASSERT_TRUE(read.waitForFinished(20000));
    out += read.readAllStandardOutput();
    EXPECT_EQ(read.exitCode(), 130) << out.toStdString();
    // If 11 was already read, the interrupt came too late to test anything, so that case is
    // reported as its own failure.
    EXPECT_FALSE(out.contains("11 ok")) << "the read finished before the interrupt";
    const QJsonObject json =
        QJsonDocument::fromJson(RunCtl({"project", "show", "--json", project}).out.toUtf8())
            .object();
    // 01 was saved as it was read: no changed bytes, and the channel name from the bus.
    EXPECT_EQ(ModuleAt(json, "01")["changedBytes"].toInt(), 0);
    EXPECT_EQ(ModuleAt(json, "01")["channels"].toArray()[0].toObject()["name"].toString(),
              "Front door");
    // 11 was never read, so it keeps the image the scan gave it, which still counts changed bytes.
    EXPECT_GT(ModuleAt(json, "11")["changedBytes"].toInt(), 0);
}

TEST_F(KalmorctlTest, SendPutsTheFrameOnTheWire) {
    SimProcess sim({"--demo"});
    ASSERT_TRUE(sim.Started());
    // --count 1 stops the monitor after one frame, the interface status frame sent to address 00.
    // Only the start and end of its line are compared.
    const CtlResult monitor = Ctl(sim, {"monitor", "--count", "1"});
    EXPECT_EQ(monitor.exitCode, 0);
    EXPECT_TRUE(monitor.out.startsWith("TX\t00\t")) << monitor.out.toStdString();
    EXPECT_TRUE(
        monitor.out.endsWith("\tkcInterfaceStatus\t0E \tOff\tHigh\t0F F8 00 01 0E EA 04 \n"))
        << monitor.out.toStdString();

    // Data bytes may come as separate lowercase arguments. The simulator counts exactly one frame
    // of code 0xFA.
    const CtlResult send = Ctl(sim, {"send", "--address", "11", "fa", "01"});
    EXPECT_EQ(send.exitCode, 0) << send.err.toStdString();
    EXPECT_EQ(sim.Stats()[0xFA], 1);
    // Three hex digits cannot make whole bytes, so this is a usage error with exit code 2.
    const CtlResult bad = Ctl(sim, {"send", "FA0"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.err,
              "kalmorctl: HEXDATA: 'FA0' has an odd number of hex digits (two per byte)\n");
    // Nine data bytes are refused as a usage error as well.
    EXPECT_EQ(Ctl(sim, {"send", "010203040506070809"}).exitCode, 2);
}

// One command line and the exit code it must give: 0 for help, 1 where the arguments parse but the
// action is refused (an existing file, a taken address, a missing file), 2 for usage errors.
struct UsageCase {
    QStringList args;
    int exitCode;
};

TEST_F(KalmorctlTest, UsageErrorsAndRefusals) {
    const QString project = Path("p.kdp");
    ASSERT_EQ(RunCtl({"project", "new", project, "--name", "P"}).exitCode, 0);
    ASSERT_EQ(
        RunCtl({"project", "add-module", project, "--type", "KXREL4", "--address", "05"}).exitCode,
        0);
    // The type name is accepted in lower case, so the project holds a KXREL4 at 05 and a KXBTN8 at
    // 01.
    ASSERT_EQ(
        RunCtl({"project", "add-module", project, "--type", "kxbtn8", "--address", "01"}).exitCode,
        0);
    // Each add-action case differs from a valid one in one field: code 40, subject and initiator
    // swapped, an initiator at 09 that is not in the project, or a parameter of 256.
    const UsageCase cases[] = {
        {{"frobnicate"}, 2},
        {{}, 2},
        {{"scan"}, 2},                                         // no connection
        {{"--tcp", "127.0.0.1", "--serial", "x", "scan"}, 2},  // two connections
        {{"--tcp", "::1", "scan"}, 2},                         // IPv6 goes in brackets
        {{"--tcp", "127.0.0.1", "scan", "--first", "10", "--last", "05"}, 2},
        {{"--tcp", "127.0.0.1", "scan", "--first", "1G"}, 2},
        {{"--tcp", "127.0.0.1", "read", project, "--address", "33"}, 2},
        {{"project", "new", project, "--name", "Again"}, 1},
        {{"project", "add-module", project, "--type", "KXNOPE", "--address", "07"}, 2},
        {{"project", "add-module", project, "--type", "KXREL4", "--address", "05"}, 1},
        {{"project", "add-action", project, "--subject", "05:1", "--initiator", "01:1", "--code",
          "40"},
         2},
        {{"project", "add-action", project, "--subject", "01:1", "--initiator", "05:1", "--code",
          "1"},
         1},
        {{"project", "add-action", project, "--subject", "05:1", "--initiator", "09:1", "--code",
          "1"},
         2},
        {{"project", "add-action", project, "--subject", "05:1", "--initiator", "01:1", "--code",
          "1", "--params", "256"},
         2},
        {{"project", "rename", project, "--module", "05", "--channel", "5", "--name", "X"}, 1},
        {{"project", "show", Path("missing.kdp")}, 1},
        {{"dump", "import", project, "--address", "05", Path("missing.mod")}, 1},
        {{"--help"}, 0},
        {{"project", "show", "--help"}, 0},
    };
    // Every failing case must also print something on stderr. The help cases check only the exit
    // code.
    for (const auto& c : cases) {
        const CtlResult result = RunCtl(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode)
            << c.args.join(' ').toStdString() << ": " << result.err.toStdString();
        if (c.exitCode != 0) {
            EXPECT_FALSE(result.err.isEmpty()) << c.args.join(' ').toStdString();
        }
    }
    // The usage line names the program, not the path it was started from.
    EXPECT_TRUE(RunCtl({"project", "show", "--help"})
                    .out.startsWith(QStringLiteral("Usage: kalmorctl project show [options]")));
}

TEST_F(KalmorctlTest, SynchronizationIsRefusedWithAddressWarnings) {
    const QString project = Path("warn.kdp");
    ASSERT_EQ(RunCtl({"project", "new", project, "--name", "W"}).exitCode, 0);
    ASSERT_EQ(
        RunCtl({"project", "add-module", project, "--type", "KXREL4", "--address", "05"}).exitCode,
        0);
    // --force lets a second module take address 05, which leaves the project with an address
    // warning.
    ASSERT_EQ(
        RunCtl({"project", "add-module", project, "--type", "KXREL1", "--address", "05", "--force"})
            .exitCode,
        0);
    for (const char* command : {"read", "write"}) {
        // Port 9 of the local host is used, and this test starts no simulator. stderr must hold
        // exactly the warning message, so the refusal is printed without any connection error.
        const CtlResult result = RunCtl({"--tcp", "127.0.0.1:9", command, project});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err,
                  "kalmorctl: Please fix any project warnings before performing "
                  "synchronization.\n");
    }
}

TEST_F(KalmorctlTest, DumpExportAndImport) {
    const QString project = Path("d.kdp");
    ASSERT_EQ(RunCtl({"project", "new", project, "--name", "D"}).exitCode, 0);
    ASSERT_EQ(
        RunCtl({"project", "add-module", project, "--type", "KXBTN8", "--address", "01"}).exitCode,
        0);
    ASSERT_EQ(RunCtl({"project", "rename", project, "--module", "01", "--channel", "3", "--name",
                      "Porch"})
                  .exitCode,
              0);
    const QString dump = Path("btn.mod");
    // The export writes the raw memory image of the module at 01 to the file.
    ASSERT_EQ(RunCtl({"dump", "export", project, "--address", "01", dump}).exitCode, 0);
    QFile file(dump);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The KXBTN8 image is 128 bytes. The name of channel 3 sits as plain bytes starting at offset
    // 32.
    ASSERT_EQ(bytes.size(), 128);
    EXPECT_EQ(bytes.mid(32, 5), QByteArray("Porch"));

    const QString other = Path("e.kdp");
    ASSERT_EQ(RunCtl({"project", "new", other, "--name", "E"}).exitCode, 0);
    ASSERT_EQ(
        RunCtl({"project", "add-module", other, "--type", "KXBTN8", "--address", "01"}).exitCode,
        0);
    // The image is imported into a second project that has a module of the same type at the same
    // address.
    ASSERT_EQ(RunCtl({"dump", "import", other, "--address", "01", dump}).exitCode, 0);
    const CtlResult show = RunCtl({"project", "show", "--json", other});
    const QJsonObject module =
        QJsonDocument::fromJson(show.out.toUtf8()).object()["modules"].toArray()[0].toObject();
    // Channel index 2 is channel 3, so the name came back through the image.
    EXPECT_EQ(module["channels"].toArray()[2].toObject()["name"].toString(), "Porch");

    QFile big(Path("big.mod"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // A file one byte longer than the exported image is refused as too large. The exit code is 1,
    // and the message quotes the path.
    big.write(QByteArray(129, '\0'));
    big.close();
    const CtlResult tooLarge = RunCtl({"dump", "import", other, "--address", "01", big.fileName()});
    EXPECT_EQ(tooLarge.exitCode, 1);
    EXPECT_EQ(tooLarge.err,
              QStringLiteral("kalmorctl: Cannot import \"%1\": Memory file is too large\n")
                  .arg(big.fileName()));
}

TEST_F(KalmorctlTest, ScanAndReadOverAPseudoTerminal) {
    // The true argument makes the simulator offer a pseudo terminal, whose path Pty() gives.
    // --serial talks to it instead of TCP.
    SimProcess sim({"--demo"}, true);
    ASSERT_TRUE(sim.Started());
    ASSERT_FALSE(sim.Pty().isEmpty());
    const QString project = Path("pty.kdp");
    const CtlResult scan = RunCtl(
        {"--serial", sim.Pty(), "scan", "--first", "01", "--last", "02", "--project", project});
    ASSERT_EQ(scan.exitCode, 0) << scan.err.toStdString();
    // Each scan line gives the address, the type and two four-digit hex fields. For 01, the first
    // of these fields is 0105, the build the refusal test sees on the bus.
    EXPECT_EQ(scan.out, "01 KXBTN8 0105 0000\n02 KXCON6 0102 0000\n");
    // --address 02 limits the read to that module, so only one line is printed.
    const CtlResult read = RunCtl({"--serial", sim.Pty(), "read", project, "--address", "02"});
    EXPECT_EQ(read.exitCode, 0) << read.err.toStdString();
    EXPECT_EQ(read.out, "02 ok\n");
}

}  // namespace
}  // namespace kalmor
