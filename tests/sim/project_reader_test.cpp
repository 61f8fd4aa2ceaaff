#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include <QFile>
#include <QTemporaryDir>

#include "project/project_errors.h"
#include "project/project_reader.h"
#include "sim/project_reader.h"
#include "sim/sim_error.h"
#include "sim/virtual_module.h"
#include "support/paths.h"
#include "support/refused_documents.h"
#include "support/special_paths.h"

namespace kalmor {
namespace {

using T = TModuleType;

QString Fixture(const char* name) {
    return test::Fixture(QLatin1String(name));
}

void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
}

struct Expected {
    T type;
    int address;
    int build;
    int serial;
    const char* caption;
};

void ExpectModules(const std::vector<TProjectModule>& modules,
                   const std::vector<Expected>& expected) {
    ASSERT_EQ(modules.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(modules[i].type, expected[i].type);
        EXPECT_EQ(modules[i].address, expected[i].address);
        EXPECT_EQ(modules[i].build, expected[i].build);
        EXPECT_EQ(modules[i].serial, expected[i].serial);
        EXPECT_EQ(modules[i].caption, QString::fromUtf8(expected[i].caption));
    }
}

TEST(ProjectReaderTest, ReadsTheModulesInDocumentOrder) {
    const std::vector<TProjectModule> modules = ReadProjectModules(Fixture("project_basic.kdp"));
    ExpectModules(modules, {{T::KXBTN8, 0x01, 0x0105, 0, "Hall buttons"},
                            {T::KXREL1, 0x10, 0x0814, 0, "Porch light"},
                            {T::KXRCV8, 0x08, 0x0104, 0x2B01, "Remote"},
                            {T::KXCON6, 0x02, 0x0102, 0, "Inputs & sensors"}});
    EXPECT_EQ(modules[0].memory.size(), 256);
    EXPECT_EQ(modules[0].memory.mid(0, 20),
              QStringLiteral("46726F6E7420646F6F72"));  // "Front door"
    EXPECT_EQ(modules[0].memory.mid(30, 2), QStringLiteral("4C"));
    EXPECT_EQ(modules[0].snapshot.mid(30, 2), QStringLiteral("05"));
}

TEST(ProjectReaderTest, TakesLooseAttributesAsTheLoaderDoes) {
    const std::vector<TProjectModule> modules = ReadProjectModules(Fixture("project_loose.kdp"));
    // Lower-case type, no address, no build, a serial that does not parse, an empty caption;
    // then an address whose low eight bits count and a three-digit build.
    ExpectModules(modules,
                  {{T::KXBTN8, 0x00, 0, 0, "KXBTN8"}, {T::KXSHT2, 0x00, 0x0815, 0, "Blinds"}});
}

TEST(ProjectReaderTest, ProjectsWithoutModules) {
    EXPECT_TRUE(ReadProjectModules(Fixture("project_empty.kdp")).empty());
    EXPECT_TRUE(ReadProjectModules(Fixture("project_no_modules.kdp")).empty());
}

TEST(ProjectReaderTest, VirtualModulesTakeIdentityAndWorkingImage) {
    const auto modules = ModulesFromProject(Fixture("project_basic.kdp"));
    ASSERT_EQ(modules.size(), 4u);
    EXPECT_EQ(modules[0]->Memory().Bytes(15), 0x4C);  // the working image, not the snapshot
    EXPECT_EQ(modules[1]->Memory().ReadText(112, 127), QStringLiteral("Porch"));
    EXPECT_EQ(modules[2]->Serial(), 0x2B01);
    EXPECT_EQ(modules[3]->Memory().Size(), 96);
    // The build is set before the image is read, so the 512-byte layout takes all its bytes
    // and the surplus digits are ignored.
    const auto loose = ModulesFromProject(Fixture("project_loose.kdp"));
    ASSERT_EQ(loose.size(), 2u);
    EXPECT_EQ(loose[0]->Memory().Bytes(15), 0x4C);  // lower-case digits
    EXPECT_EQ(loose[1]->Memory().Size(), 512);
    EXPECT_EQ(loose[1]->Memory().ReadText(496, 511), QStringLiteral("Bedroom blind"));
}

// The message of a refusal, as the loader words it: the file, then the reason.
template <typename Read>
QString Refusal(Read&& read, const QString& file) {
    try {
        read(file);
        ADD_FAILURE() << "read " << file.toStdString();
    } catch (const ESimError& e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(
            message.startsWith(QStringLiteral("Could not read project file \"%1\": ").arg(file)))
            << e.what();
        return message;
    }
    return QString();
}

TEST(ProjectReaderTest, RefusesFilesTheLoaderRefuses) {
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"project_unknown_type.kdp", "unknown module type \"KXFOO9\" (line "},
        {"project_malformed.kdp", "(line "},
        {"project_missing.kdp", "No such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Refusal(ReadProjectModules, Fixture(c.name)).contains(c.reason));
    }
    EXPECT_THROW(ReadProjectModules(Fixture("project_type_without_class.kdp")), ESimError);
    // The images are judged only when the modules are built from them.
    for (const char* name : {"project_short_image.kdp", "project_missing_snapshot.kdp"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadProjectModules(Fixture(name)).size(), 1u);
        EXPECT_TRUE(Refusal(ModulesFromProject, Fixture(name)).contains("in the image of module "));
    }
}

// Past the loader's cap a file is refused. (A device that never ends, such as /dev/zero, once
// grew the reader until it ran out of memory; it is no regular file and refused unread now.)
TEST(ProjectReaderTest, RefusesWhatIsLargerThanTheCap) {
    QTemporaryDir dir;
    QFile huge(dir.filePath("huge.kdp"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(kMaxProjectFileSize + 1));  // sparse: cheap to make
    huge.close();
    EXPECT_TRUE(Refusal(ReadProjectModules, huge.fileName()).contains("larger than 64 MiB"));
}

// A pipe (also behind a link), a device and a folder are refused for what they are, in the
// loader's words, without waiting on the pipe for a writer; both readers of the simulator, with
// and without a stop to give way to.
TEST(ProjectReaderTest, RefusesWhatIsNoRegularFile) {
    const test::SpecialPaths paths;
    ASSERT_TRUE(paths.Ready());
    const TStopRequested never = [] { return false; };
    const std::pair<const char*, std::function<void(const QString&)>> readers[] = {
        {"elements", [](const QString& path) { ReadProjectModules(path); }},
        {"modules", [&](const QString& path) { ModulesFromProjectUnlessStopped(path, never); }},
    };
    for (const auto& [name, read] : readers) {
        SCOPED_TRACE(name);
        for (const test::SpecialPath& path : paths.All()) {
            SCOPED_TRACE(path.what);
            QString message;
            ASSERT_TRUE(paths.EndsWithin([&, read = read] {
                try {
                    read(path.path);
                } catch (const ESimError& e) {
                    message = QString::fromUtf8(e.what());
                }
            }));
            EXPECT_EQ(message, path.Missing() ? QStringLiteral("Could not read project file "
                                                               "\"%1\": No such file or directory")
                                                    .arg(path.path)
                                              : path.Refusal());
        }
    }
}

// The first element of a name counts, as in the loader.
TEST(ProjectReaderTest, TheFirstElementOfANameCounts) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.kdp"));
    WriteFile(path,
              "<P><Modules><Module type=\"kxrel4\" address=\"0a\"><Caption>First &amp; "
              "only</Caption><Caption>Second</Caption></Module></Modules><Modules><Module "
              "type=\"KXBTN8\"/></Modules></P>");
    ExpectModules(ReadProjectModules(path),
                  {{T::KXREL4, 0x0A, DefaultBuild(T::KXREL4), 0, "First & only"}});
}

// Whatever the loader refuses, the simulator refuses in the same words. (Image texts are judged
// only when virtual modules are made, and a type without a module class may still be
// simulated: those two differ on purpose and are tested above.)
TEST(ProjectReaderTest, RefusesWhatTheLoaderRefusesInItsWords) {
    std::vector<std::pair<const char*, QByteArray>> documents;
    for (const test::TRefusedDocument& c : test::RefusedDocuments())
        documents.emplace_back(c.name, c.document);
    const QByteArray deep = "<Project>" + QByteArray("<a>").repeated(100) +
                            QByteArray("</a>").repeated(100) + "</Project>";
    documents.insert(
        documents.end(),
        {{"another program's document", "<html><body>hi</body></html>"},
         {"a bare root", "<Project/>"},
         {"elements of the format in the wrong case", "<Project><modules/></Project>"},
         {"unknown type", "<Project><Modules><Module type=\"KXFOO\"/></Modules></Project>"},
         {"entities in a document type declaration",
          "<!DOCTYPE P [<!ENTITY a \"aaaa\">]><P><Modules/></P>"},
         {"absurd nesting", deep}});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.kdp"));
    for (const auto& [name, document] : documents) {
        SCOPED_TRACE(name);
        WriteFile(path, document);
        std::string loader, simulator;
        try {
            ReadProjectFile(path);
            ADD_FAILURE() << "the loader read it";
        } catch (const EProjectFileError& e) {
            loader = e.what();
        }
        try {
            ReadProjectModules(path);
            ADD_FAILURE() << "the simulator read it";
        } catch (const ESimError& e) {
            simulator = e.what();
        }
        EXPECT_EQ(simulator, loader);
    }
}

}  // namespace
}  // namespace kalmor
