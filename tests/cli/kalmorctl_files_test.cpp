// kalmorctl on files that must not be taken or written as they come: another program's XML, a
// short dump, a dump export whose write fails. In-process, so the test can make writes fail
// through the save-file opener (running as root, permissions would not).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "model/atomic_write.h"
#include "support/ctl_in_process.h"
#include "support/failing_save_file.h"

namespace kalmor {
namespace {

using test::CtlInProcess;
using test::InProcessResult;

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Puts a failing opener in place of the default one while it lives.
class ScopedFailingWrites {
public:
    ScopedFailingWrites() {
        DefaultSaveFileOpener() = [](const QString& name) {
            return std::make_unique<test::TFailingSaveFile>(name);
        };
    }
    ~ScopedFailingWrites() { DefaultSaveFileOpener() = nullptr; }
};

class KalmorctlFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CtlInProcess({"project", "new", project, "--name", "P"}).exitCode, 0);
        ASSERT_EQ(
            CtlInProcess({"project", "add-module", project, "--type", "KXBTN8", "--address", "01"})
                .exitCode,
            0);
    }
    QStringList Entries() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    QTemporaryDir dir;
    const QString project = dir.filePath("p.kdp");
};

// Each case: the files it starts from, the command, the message; afterwards every file is as it
// was and nothing was left beside them.
TEST_F(KalmorctlFilesTest, RefusedFilesAreLeftAsTheyWere) {
    const QString html = dir.filePath("html.kdp");
    const QString shortDump = dir.filePath("short.mod");
    const QString oldDump = dir.filePath("old.mod");
    WriteAll(html, "<html><body>hi</body></html>");
    WriteAll(shortDump, QByteArray(10, char(0x41)));
    WriteAll(oldDump, QByteArray(128, char(0x5A)));
    const struct {
        const char* name;
        QStringList arguments;
        QString message;
        bool failingWrites;
    } cases[] = {
        {"foreign XML read", {"--sim", "read", html}, html + " is not a project file", false},
        {"foreign XML edited",
         {"project", "rename", html, "--module", "01", "--name", "x"},
         html + " is not a project file",
         false},
        {"short dump",
         {"dump", "import", project, "--address", "01", shortDump},
         "Memory file is too small: 10 of 128 bytes",
         false},
        {"dump export whose write fails",
         {"dump", "export", project, "--address", "01", oldDump},
         QStringLiteral("Could not save memory file \"%1\": ").arg(oldDump),
         true},
    };
    const QStringList files = Entries();
    std::map<QString, QByteArray> before;
    for (const QString& name : files) before[name] = ReadAll(dir.filePath(name));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ScopedFailingWrites> failing;
        if (c.failingWrites) failing.emplace();
        const InProcessResult result = CtlInProcess(c.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.err.contains(c.message)) << result.err.toStdString();
        EXPECT_EQ(Entries(), files);
        for (const QString& name : files)
            EXPECT_EQ(ReadAll(dir.filePath(name)), before[name]) << name.toStdString();
    }
    // The same export without the fault replaces the old dump with the module's whole image.
    const InProcessResult exported =
        CtlInProcess({"dump", "export", project, "--address", "01", oldDump});
    EXPECT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    EXPECT_EQ(ReadAll(oldDump).size(), 128);
    EXPECT_NE(ReadAll(oldDump), before["old.mod"]);
}

// A crafted project: a channel name of escape sequences (set the title, clear the screen) in the
// module's memory, and a C1 control in the caption. The text output shows them, it does not
// send them.
TEST_F(KalmorctlFilesTest, ShowKeepsControlCharactersFromTheTerminal) {
    ASSERT_EQ(CtlInProcess({"project", "rename", project, "--module", "01", "--channel", "1",
                            "--name", "QQQQQQQQQQQQQQQ"})
                  .exitCode,
              0);
    const QByteArray hostile = QByteArray::fromHex("1B5D303B70776E6564071B5B324A9B7F");
    QByteArray xml = ReadAll(project);
    const QByteArray name = QByteArray(15, 'Q').toHex().toUpper();
    ASSERT_TRUE(xml.contains(name));
    xml.replace(name, hostile.left(15).toHex().toUpper());
    xml.replace("<Caption>KXBTN8</Caption>", "<Caption>Hall&#x9B;2J</Caption>");
    WriteAll(project, xml);

    const InProcessResult show = CtlInProcess({"project", "show", project});
    ASSERT_EQ(show.exitCode, 0) << show.err.toStdString();
    for (const QChar c : show.out) {
        const int code = c.unicode();
        const bool control = (code < 0x20 && code != '\n') || (code >= 0x7F && code <= 0x9F);
        EXPECT_FALSE(control) << "U+" << std::hex << code;
    }
    EXPECT_TRUE(show.out.contains(QStringLiteral("1. \\x1B]0;pwned\\x07\\x1B[2J\\x9B")))
        << show.out.toStdString();
    EXPECT_TRUE(show.out.contains(QStringLiteral("01. Hall\\x9B2J"))) << show.out.toStdString();
}

// Each action is listed under its subject (in the order the module stores them) with its text,
// parameters filled in, and its initiator; a name shown by several actions reads the same each
// time.
TEST_F(KalmorctlFilesTest, ShowListsEachActionWithItsTextAndInitiator) {
    ASSERT_EQ(
        CtlInProcess({"project", "add-module", project, "--type", "KXDIM1", "--address", "10"})
            .exitCode,
        0);
    const QStringList actions[] = {{"10:1", "01:1", "1"},
                                   {"10:1", "01:2", "7", "55"},
                                   {"10:1", "01:3", "7", "60"},
                                   {"10:1", "01:4", "1"}};
    for (const QStringList& a : actions) {
        QStringList command{"project",     "add-action", project,  "--subject", a[0],
                            "--initiator", a[1],         "--code", a[2]};
        if (a.size() > 3) command << "--params" << a[3];
        const InProcessResult add = CtlInProcess(command);
        ASSERT_EQ(add.exitCode, 0) << add.err.toStdString();
    }
    const InProcessResult show = CtlInProcess({"project", "show", project});
    ASSERT_EQ(show.exitCode, 0) << show.err.toStdString();
    const QStringList lines = show.out.split(QLatin1Char('\n'));
    QStringList shown;
    for (const QString& line : lines) {
        if (line.contains(QLatin1String(" <- "))) shown << line.trimmed();
    }
    EXPECT_EQ(
        shown.join(QLatin1Char('|')).toStdString(),
        "2. On <- 01:1 Push button 1|2. On <- 01:4 Push button 4|"
        "8. Dim to 55 percent <- 01:2 Push button 2|8. Dim to 60 percent <- 01:3 Push button 3");
}

// A name the module would store cut, with '?' for a character, or ended early by FF is refused;
// the file stays as it was.
TEST_F(KalmorctlFilesTest, RenameRefusesNamesTheModuleCannotStore) {
    const QByteArray before = ReadAll(project);
    const struct {
        QString name;
        const char* message;
    } cases[] = {
        {QStringLiteral("ABCDEFGHIJKLMNOP"),
         "The name has 16 characters; the module stores at most 15."},
        {QStringLiteral("K\u00FCche \u20AC"), "cannot store the character U+20AC"},
        {QStringLiteral("Ma\u00F1ana\u00FF"), "cannot store the character U+00FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const InProcessResult result = CtlInProcess(
            {"project", "rename", project, "--module", "01", "--channel", "1", "--name", c.name});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.err.contains(QLatin1String(c.message))) << result.err.toStdString();
        EXPECT_EQ(ReadAll(project), before);
    }
    const QString fits = QStringLiteral("Wohnzimmer K\u00FCch");  // 15 Latin-1 characters
    ASSERT_EQ(CtlInProcess({"project", "rename", project, "--module", "01", "--channel", "1",
                            "--name", fits})
                  .exitCode,
              0);
    EXPECT_TRUE(CtlInProcess({"project", "show", project}).out.contains("1. " + fits + " ("));
}

// The faults that make read and write refuse a project are listed by show, and remove-module
// mends them without editing XML.
TEST_F(KalmorctlFilesTest, ShowListsAddressWarningsAndRemoveModuleMendsThem) {
    for (const QStringList& add :
         {QStringList{"--type", "KXBTN8", "--address", "01", "--force", "--name", "Second"},
          QStringList{"--type", "KXREL4", "--address", "FF"}})
        ASSERT_EQ(CtlInProcess(QStringList{"project", "add-module", project} + add).exitCode, 0);
    const QString shown = CtlInProcess({"project", "show", project}).out;
    EXPECT_TRUE(shown.contains("Warning: 2 modules share address 01: 01. KXBTN8, 01. Second.\n"))
        << shown.toStdString();
    EXPECT_TRUE(
        shown.contains("Warning: Module FF. KXREL4 is on address FF, which no module may have.\n"));
    const InProcessResult read = CtlInProcess({"--sim", "read", project});
    EXPECT_EQ(read.exitCode, 1);
    EXPECT_TRUE(read.err.contains("Please fix any project warnings"));

    for (const char* address : {"FF", "01"})
        ASSERT_EQ(
            CtlInProcess({"project", "remove-module", project, "--address", address}).exitCode, 0);
    const InProcessResult json = CtlInProcess({"project", "show", "--json", project});
    EXPECT_TRUE(json.out.contains("\"warnings\":[]")) << json.out.toStdString();
    const QString mended = CtlInProcess({"project", "show", project}).out;
    EXPECT_FALSE(mended.contains("Warning")) << mended.toStdString();
    EXPECT_TRUE(mended.contains("01. Second")) << mended.toStdString();  // the first one went
    EXPECT_EQ(CtlInProcess({"project", "remove-module", project, "--address", "40"}).exitCode, 2);
}

}  // namespace
}  // namespace kalmor
