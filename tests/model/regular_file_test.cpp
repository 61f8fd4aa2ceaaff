#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <QFile>
#include <QTemporaryDir>

#include "model/errors.h"
#include "model/module_memory.h"
#include "model/regular_file.h"
#include "support/special_paths.h"

namespace kalmor {
namespace {

using test::SpecialPath;
using test::SpecialPaths;

// What a reader made of a path: "refused: <text>" for ENotRegularFile, "failed: <text>" for any
// other fault, the reader's own text otherwise (empty: it read).
using Reader = std::function<QString(const QString& path)>;

QString Outcome(const Reader& read, const QString& path) {
    try {
        return read(path);
    } catch (const ENotRegularFile& e) {
        return QStringLiteral("refused: ") + ErrorText(e);
    } catch (const std::exception& e) {
        return QStringLiteral("failed: ") + ErrorText(e);
    }
}

// Opens with `open`, reads the file when it opened: "" then, else "failed: <reason>".
QString Opened(QString (*open)(QFile&), const QString& path) {
    QFile file(path);
    const QString reason = open(file);
    if (!reason.isEmpty()) return QStringLiteral("failed: ") + reason;
    return file.isOpen() && file.readAll() == "0123" ? QString() : QStringLiteral("unread");
}

struct ReaderCase {
    const char* name;
    Reader read;
    QString missing;  // its own words for a missing path
};

std::vector<ReaderCase> Readers() {
    return {
        {"RegularFileRefusal",
         [](const QString& path) {
             const std::optional<QString> refusal = RegularFileRefusal(path);
             return refusal ? QStringLiteral("refused: ") + *refusal : QString();
         },
         QString()},
        {"OpenRegularFile", [](const QString& path) { return Opened(OpenRegularFile, path); },
         QStringLiteral("failed: No such file or directory")},
        {"dump loading",
         [](const QString& path) {
             TModuleMemory memory;
             memory.SetSize(4);
             memory.LoadFromFile(path);
             return memory.Text() == "30313233" ? QString() : QStringLiteral("unread");
         },
         QStringLiteral("failed: File not found")},
    };
}

void WriteRegularFile(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0123");
}

// Every reader of a path from the user names a pipe, a device or a folder for what it is before
// anything opens it (so nothing waits for a pipe's writer or reads a device without end), says
// of a missing file what it always said, and reads a regular file, also through a link.
TEST(RegularFileTest, EveryReaderRefusesWhatIsNoRegularFile) {
    const SpecialPaths paths;
    ASSERT_TRUE(paths.Ready());
    const QString regular = paths.Folder() + QStringLiteral("/regular.mod");
    const QString link = paths.Folder() + QStringLiteral("/regular-link.mod");
    WriteRegularFile(regular);
    ASSERT_TRUE(QFile::link(regular, link));
    for (const ReaderCase& reader : Readers()) {
        SCOPED_TRACE(reader.name);
        for (const SpecialPath& path : paths.All()) {
            SCOPED_TRACE(path.what);
            QString outcome;
            ASSERT_TRUE(paths.EndsWithin([&] { outcome = Outcome(reader.read, path.path); }));
            EXPECT_EQ(outcome, path.Missing() ? reader.missing
                                              : QStringLiteral("refused: ") + path.Refusal());
        }
        for (const QString& path : {regular, link}) EXPECT_EQ(Outcome(reader.read, path), "");
    }
}

// The open behind the first check, for a path that changed since: it never waits, not even on a
// pipe without a writer, and it checks what it opened. The portable one has only the check of
// the path, which must keep the pipe out on its own.
TEST(RegularFileTest, TheOpenNeverWaitsAndChecksWhatItOpened) {
    const SpecialPaths paths;
    ASSERT_TRUE(paths.Ready());
    const QString regular = paths.Folder() + QStringLiteral("/regular.mod");
    WriteRegularFile(regular);
    const std::pair<const char*, QString (*)(QFile&)> opens[] = {
        {"no wait", OpenRegularFileNoWait}, {"portable", OpenRegularFilePortable}};
    for (const auto& [name, open] : opens) {
        SCOPED_TRACE(name);
        const Reader read = [open = open](const QString& path) { return Opened(open, path); };
        for (const SpecialPath& path : paths.All()) {
            SCOPED_TRACE(path.what);
            QString outcome;
            ASSERT_TRUE(paths.EndsWithin([&] { outcome = Outcome(read, path.path); }));
            EXPECT_EQ(outcome, path.Missing() ? QStringLiteral("failed: No such file or directory")
                                              : QStringLiteral("refused: ") + path.Refusal());
        }
        EXPECT_EQ(Outcome(read, regular), "");
    }
}

}  // namespace
}  // namespace kalmor
