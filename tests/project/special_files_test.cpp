#include <gtest/gtest.h>

#include <functional>

#include <QFile>

#include "model/errors.h"
#include "project/application_settings.h"
#include "project/project.h"
#include "project/project_errors.h"
#include "project/project_reader.h"
#include "support/special_paths.h"

namespace kalmor {
namespace {

using test::SpecialPath;
using test::SpecialPaths;

// What a reader made of a path: its own summary, or "<exception>: <message>" for a fault.
QString Outcome(const std::function<QString()>& read) {
    try {
        return read();
    } catch (const ENotRegularFile& e) {
        return QStringLiteral("ENotRegularFile: ") + ErrorText(e);
    } catch (const EProjectFileError& e) {
        return QStringLiteral("EProjectFileError: ") + ErrorText(e);
    } catch (const std::exception& e) {
        return QStringLiteral("other: ") + ErrorText(e);
    }
}

struct ReaderCase {
    const char* name;
    std::function<QString(const QString& path)> read;
    std::function<QString(const SpecialPath& path)> expected;
};

std::vector<ReaderCase> Readers() {
    return {
        {"project reader",
         [](const QString& path) {
             ReadProjectFile(path);
             return QStringLiteral("read");
         },
         [](const SpecialPath& path) {
             return QStringLiteral("EProjectFileError: ") +
                    (path.Missing() ? QStringLiteral("Could not read project file \"%1\": No such "
                                                     "file or directory")
                                          .arg(path.path)
                                    : path.Refusal());
         }},
        // The desktop asks RegularFileRefusal for the words when Load finds nothing to load.
        {"project load",
         [](const QString& path) {
             TProject project;
             project.SetName(QStringLiteral("kept"));
             project.SetFileName(path);
             const bool loaded = project.Load();
             return (loaded ? QStringLiteral("true ") : QStringLiteral("false ")) + project.Name();
         },
         [](const SpecialPath&) { return QStringLiteral("false kept"); }},
        // A missing settings file is made by the first write.
        {"settings",
         [](const QString& path) {
             TApplicationSettings settings(path);
             if (!QFile::exists(path)) settings.SetHost(QStringLiteral("h"));
             return QFile::exists(path) ? QStringLiteral("stored") : QStringLiteral("none");
         },
         [](const SpecialPath& path) {
             return path.Missing() ? QStringLiteral("stored")
                                   : QStringLiteral("ENotRegularFile: ") + path.Refusal();
         }},
    };
}

// Every reader of the core that takes a path from the user refuses a pipe (also behind a link),
// a device and a folder for what they are, without waiting on the pipe for a writer, and treats
// a missing file as it always did.
TEST(SpecialFilesTest, EveryReaderRefusesWhatIsNoRegularFile) {
    for (const ReaderCase& reader : Readers()) {
        SCOPED_TRACE(reader.name);
        const SpecialPaths paths;  // afresh: the settings make their missing file
        ASSERT_TRUE(paths.Ready());
        for (const SpecialPath& path : paths.All()) {
            SCOPED_TRACE(path.what);
            QString outcome;
            ASSERT_TRUE(paths.EndsWithin(
                [&] { outcome = Outcome([&] { return reader.read(path.path); }); }));
            EXPECT_EQ(outcome.toStdString(), reader.expected(path).toStdString());
        }
    }
}

}  // namespace
}  // namespace kalmor
