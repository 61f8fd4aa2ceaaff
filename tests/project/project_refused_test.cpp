/*
 * Checks that TProject refuses bad project files and failed saves without harming what was already
 * there. ProjectRefusedTest loads and then closes the golden fixture in its constructor. Every
 * refusal is then checked through ExpectRefused against that known state: the right exception
 * class, a message naming the file and the reason, the project still closed, no OnOpen call, and
 * the golden name, customer and modules intact. ProjectSaveTest builds on it by copying the golden
 * file into a temporary folder as kept.kdp. ExpectFailedSave then checks that a failed save leaves
 * that copy byte-identical and the folder holding nothing else.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "model/errors.h"
#include "project/project.h"
#include "project/project_errors.h"
#include "project_support.h"
#include "support/failing_save_file.h"

namespace kalmor {
namespace {

using test::Fixture;
using test::ReadAll;
using test::ScopedKeepingClass;
using test::TFailingSaveFile;
using test::WriteAll;

// Wraps levels nested <a> elements in a Project root, so Deeply(2) gives
// <Project><a><a></a></a></Project>; the absurd-nesting case uses 100 levels to reach the loader's
// depth refusal.
QString Deeply(int levels) {
    return QStringLiteral("<Project>") + QStringLiteral("<a>").repeated(levels) +
           QStringLiteral("</a>").repeated(levels) + QStringLiteral("</Project>");
}

// Selects the exception class ExpectRefused requires: kFile for EProjectFileError, kConversion for
// EConvertError.
enum class Fault { kFile, kConversion };

struct RefusedCase {
    const char* name;
    // A QString rather than a literal so that Deeply can supply it; the loop writes it to disk as
    // UTF-8.
    QString document;
    Fault fault;
    const char* reason;  // in the message, after the file's name
};

// A project with the golden file loaded and then closed, as the main window leaves it before it
// loads another.
class ProjectRefusedTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so the keeping factories are already in place when
    // the golden file loads. OnOpen is set only after Load, so opened starts at 0 and counts only
    // the loads the test itself makes.
    ProjectRefusedTest() {
        project.SetFileName(Fixture("project_golden.kdp"));
        project.Load();
        project.Close();
        project.OnOpen = [this](TProject*) { ++opened; };
    }
    QString Path(const QString& name) const { return dir.filePath(name); }

    // The load throws the fault's class with a message naming the file and the reason, and the
    // project is exactly as before.
    void ExpectRefused(const QString& path, Fault fault, const QString& reason) {
        project.SetFileName(path);
        QString message;
        try {
            project.Load();
            // Reached only when Load returns without throwing; any exception class other than the
            // two caught here escapes and fails the test.
            ADD_FAILURE() << "loaded";
        } catch (const EProjectFileError& e) {
            EXPECT_EQ(fault, Fault::kFile) << e.what();
            message = ErrorText(e);
        } catch (const EConvertError& e) {
            EXPECT_EQ(fault, Fault::kConversion) << e.what();
            message = ErrorText(e);
        }
        // Both exception classes must carry the same prefix, with the path in quotes; the reason
        // follows it.
        EXPECT_TRUE(
            message.startsWith(QStringLiteral("Could not read project file \"%1\": ").arg(path)))
            << message.toStdString();
        EXPECT_TRUE(message.contains(reason)) << message.toStdString();
        EXPECT_FALSE(project.IsOpen());
        // A refused load must never announce an open project.
        EXPECT_EQ(opened, 0);
        // These are the golden file's values, left over from the constructor's load; a refused
        // load that replaced any of them would show up here.
        EXPECT_EQ(project.Name(), "Villa Nordhang");
        EXPECT_EQ(project.Customer().City(), "Überlingen");
        ASSERT_EQ(project.Modules().Count(), 3);
        EXPECT_EQ(project.Modules().Items(0)->Caption(), "Hall");
        EXPECT_TRUE(project.Errors().isEmpty());
    }

    QTemporaryDir dir;
    // Declared before project, so the factories are swapped in before it loads and restored only
    // after it is destroyed, in reverse order of declaration.
    ScopedKeepingClass relays{TModuleType::KXREL4, {4, {}, {}}};
    ScopedKeepingClass dynamicRelays{TModuleType::KXPRL4, {4, {}, {}}};
    ScopedKeepingClass buttons{TModuleType::KXBTN8, {4, {}, {}}};
    TProject project;
    int opened = 0;
};

// A valid module placed ahead of the faulty one, so a refusal must also drop a module and a name
// that were already read.
const char* const kGoodModule =
    "<Module type=\"KXREL4\" address=\"01\"><Caption>Good</Caption><Memory>00000000</Memory>"
    "<Snapshot>00000000</Snapshot></Module>";

QString WithModule(const char* module) {
    return QStringLiteral(
               "<Project><Settings><Name>half read</Name></Settings><Modules>%1%2"
               "</Modules></Project>")
        .arg(QLatin1String(kGoodModule), QLatin1String(module));
}

// Well-formed XML of some other program: nothing under its root belongs to the format. Loaded
// as an empty project, the next save would replace it.
TEST_F(ProjectRefusedTest, RefusesForeignDocumentsAndTheFileStaysAsItWas) {
    // Each is well-formed but not the format: another root, an empty Project, lower-case settings
    // and modules, or a Module straight under the root.
    const char* const foreign[] = {
        "<html><body>hi</body></html>",
        "<Project/>",
        "<Project><settings/><modules><Module type=\"KXREL4\"/></modules></Project>",
        "<?xml version=\"1.0\"?><!-- comment --><Project><Module type=\"KXREL4\"/></Project>",
    };
    for (const char* document : foreign) {
        SCOPED_TRACE(document);
        const QString path = Path("foreign.kdp");
        WriteAll(path, document);
        project.SetFileName(path);
        try {
            project.Load();
            ADD_FAILURE() << "loaded";
        } catch (const EProjectFileError& e) {
            // This message has no reason part, unlike the ones ExpectRefused checks.
            EXPECT_EQ(ErrorText(e), QStringLiteral("%1 is not a project file").arg(path));
        }
        EXPECT_FALSE(project.IsOpen());
        EXPECT_EQ(project.Modules().Count(), 3);
        // The refused load must leave the file on disk as it was written.
        EXPECT_EQ(ReadAll(path), QByteArray(document));
    }
}

TEST_F(ProjectRefusedTest, RefusesUnsoundDocumentsAndKeepsTheProjectAsItWas) {
    // Kinds of refusal: XML the parser rejects, any DOCTYPE (even one without entities), excess
    // nesting, module types that are unknown or lack a class, and image texts that are not exactly
    // pairs of hex digits. The type in a message is upper-cased, as "kxres3" shows, and a module
    // without an address is reported as 00.
    const RefusedCase cases[] = {
        {"not well-formed", "<Project>\n  <Settings>\n</Project>", Fault::kFile,
         "Opening and ending tag mismatch. (line 3, column 10)"},
        {"empty file", "", Fault::kFile, "Premature end of document."},
        {"second root", "<Project/><Project/>", Fault::kFile, "Extra content at end of document."},
        {"undeclared entity", "<Project><Settings><Name>&ext;</Name></Settings></Project>",
         Fault::kFile, "Entity 'ext' not declared."},
        {"document type declaration with entities",
         "<!DOCTYPE Project [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>\n"
         "<Project><Settings><Name>&b;</Name></Settings></Project>",
         Fault::kFile, "a document type declaration is not allowed (line 1,"},
        {"plain document type declaration",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE Project>\n<Project/>", Fault::kFile,
         "a document type declaration is not allowed (line 2,"},
        {"absurd nesting", Deeply(100), Fault::kFile, "elements are nested too deeply"},
        {"unknown type", WithModule("<Module type=\"KXFOO\" address=\"02\"/>"), Fault::kFile,
         "unknown module type \"KXFOO\" (line 1,"},
        {"missing type", WithModule("<Module address=\"02\"/>"), Fault::kFile,
         "unknown module type \"\""},
        {"type without a module class", WithModule("<Module type=\"kxres3\"/>"), Fault::kFile,
         "module type \"KXRES3\" is not supported"},
        {"image pair not hexadecimal",
         WithModule("<Module type=\"KXREL4\" address=\"0b\"><Memory>0G000000</Memory>"
                    "<Snapshot>00000000</Snapshot></Module>"),
         Fault::kConversion, "in the \"Memory\" of module 0B (line 1,"},
        {"image pair not hexadecimal, module further down",
         WithModule("\n\n  <Module type=\"KXREL4\" address=\"0F\"><Memory>00000G00</Memory>"
                    "<Snapshot>00000000</Snapshot></Module>\n"),
         Fault::kConversion, "in the \"Memory\" of module 0F (line 3, column 2)"},
        {"image text too short",
         WithModule("<Module type=\"KXREL4\" address=\"0C\"><Memory>00000000</Memory>"
                    "<Snapshot>000000</Snapshot></Module>"),
         Fault::kConversion, "in the \"Snapshot\" of module 0C"},
        {"no Memory element",
         WithModule("<Module type=\"KXREL4\" address=\"0D\"><Snapshot>00000000</Snapshot>"
                    "</Module>"),
         Fault::kConversion, "in the \"Memory\" of module 0D"},
        {"no Snapshot element",
         WithModule("<Module type=\"KXREL4\" address=\"0E\"><Memory>00000000</Memory></Module>"),
         Fault::kConversion, "in the \"Snapshot\" of module 0E"},
        {"image text with blanks between the pairs",
         WithModule("<Module type=\"KXREL4\"><Memory>00 00 00 00</Memory>"
                    "<Snapshot>00000000</Snapshot></Module>"),
         Fault::kConversion, "in the \"Memory\" of module 00"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(Path("refused.kdp"), c.document.toUtf8());
        // The same path is rewritten for each case, and each check also requires that the
        // constructor's golden project outlived every earlier refusal.
        ExpectRefused(Path("refused.kdp"), c.fault, QLatin1String(c.reason));
    }
}

TEST_F(ProjectRefusedTest, RefusesAFileLargerThan64MiBWithoutReadingIt) {
    QFile file(Path("huge.kdp"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte over 64 MiB, the smallest size whose refusal the reason names.
    ASSERT_TRUE(file.resize(64 * 1024 * 1024 + 1));  // sparse: cheap to make
    file.close();
    ExpectRefused(Path("huge.kdp"), Fault::kFile, QStringLiteral("larger than 64 MiB"));
}

// Records what the target file held while the new document was being written.
class TObservingSaveFile : public QSaveFile {
public:
    TObservingSaveFile(const QString& fileName, QByteArray* seen)
        : QSaveFile(fileName), seen_(seen) {}
    // Runs before each chunk goes into QSaveFile's temporary file, so seen_ ends up holding what
    // the target held just before the last write; QSaveFile renames onto the target only at
    // commit.
    qint64 writeData(const char* data, qint64 length) override {
        *seen_ = ReadAll(fileName());
        return QSaveFile::writeData(data, length);
    }

private:
    // Not owned; the caller's QByteArray must outlive the save.
    QByteArray* seen_;
};

class ProjectSaveTest : public ProjectRefusedTest {
protected:
    // The base constructor already loaded and closed the golden file, so the project holds the
    // golden content. A copy of that file becomes the target whose bytes a failed save must keep.
    ProjectSaveTest() {
        WriteAll(Path("kept.kdp"), ReadAll(Fixture("project_golden.kdp")));
        project.SetFileName(Path("kept.kdp"));
    }

    // The save throws EFileError naming the file and the reason; the previous file is
    // byte-identical and nothing else is left in the folder.
    void ExpectFailedSave(const QString& reason) {
        QString message;
        try {
            project.Save();
            ADD_FAILURE() << "saved";
        } catch (const EFileError& e) {
            message = ErrorText(e);
        }
        EXPECT_TRUE(message.startsWith(
            QStringLiteral("Could not save project file \"%1\": ").arg(project.FileName())))
            << message.toStdString();
        EXPECT_TRUE(message.contains(reason)) << message.toStdString();
        // Compared with the fixture, since the copy was made from it.
        EXPECT_EQ(ReadAll(Path("kept.kdp")), ReadAll(Fixture("project_golden.kdp")));
        // Hidden entries are listed too, so a temporary file left behind by the save would fail
        // this check.
        EXPECT_EQ(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"kept.kdp"});
    }
};

TEST_F(ProjectSaveTest, ASaveReplacesThePreviousFileOnlyOnceComplete) {
    QByteArray seen;
    // The factory hook lets the test swap in a save file that records the target's content while
    // writing.
    project.OpenSaveFile = [&](const QString& fileName) -> std::unique_ptr<QSaveFile> {
        return std::make_unique<TObservingSaveFile>(fileName, &seen);
    };
    project.SetComments(QStringLiteral("changed"));
    EXPECT_TRUE(project.Save());
    EXPECT_EQ(seen, ReadAll(Fixture("project_golden.kdp")));  // untouched while writing
    EXPECT_TRUE(ReadAll(Path("kept.kdp")).contains("<Comments>changed</Comments>"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"kept.kdp"});
}

// Root saving a user's project must not make it root's.
TEST_F(ProjectSaveTest, ASaveKeepsTheFilesOwnerAndGroup) {
    const QByteArray path = QFile::encodeName(Path("kept.kdp"));
    // Only a privileged process can give a file to another owner; anywhere else the test is
    // skipped.
    if (::chown(path.constData(), 4321, 8765) != 0)
        GTEST_SKIP() << "only root may give a file away";
    project.SetComments(QStringLiteral("changed"));
    ASSERT_TRUE(project.Save());
    struct stat saved {};
    ASSERT_EQ(::stat(path.constData(), &saved), 0);
    // The saved file must carry the ids set above, not those of the process that saved it.
    EXPECT_EQ(saved.st_uid, 4321u);
    EXPECT_EQ(saved.st_gid, 8765u);
    EXPECT_TRUE(ReadAll(Path("kept.kdp")).contains("<Comments>changed</Comments>"));
}

TEST_F(ProjectSaveTest, AFailingWriteLeavesThePreviousFile) {
    int made = 0;
    project.OnOpen = {};
    // made counts the save files requested; exactly one means a failed write is not retried.
    project.OpenSaveFile = [&](const QString& fileName) -> std::unique_ptr<QSaveFile> {
        ++made;
        return std::make_unique<TFailingSaveFile>(fileName);
    };
    project.SetComments(QStringLiteral("changed"));
    ExpectFailedSave(QString());
    EXPECT_EQ(made, 1);
}

TEST_F(ProjectSaveTest, ATextXmlCannotHoldCancelsTheSave) {
    // Each spoil puts a character that XML cannot hold into a text: a control character, a lone
    // surrogate or a noncharacter. The message names the element and its owner. Items(1) is the
    // golden module at 0x1A, hence "module 1A".
    const struct {
        const char* name;
        std::function<void(TProject&)> spoil;
        const char* reason;
    } cases[] = {
        {"control character in the comments",
         [](TProject& p) { p.SetComments(QStringLiteral("bell \a")); },
         "the \"Comments\" of the project holds a character that a project file cannot store"},
        {"lone surrogate in a caption",
         [](TProject& p) { p.Modules().Items(1)->SetCaption(QString(QChar(0xD800))); },
         "the \"Caption\" of module 1A holds"},
        {"noncharacter in the installer",
         [](TProject& p) { p.Installer().SetFax(QString(QChar(0xFFFF))); },
         "the \"Fax\" of Installer holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reloads the golden file each round so the previous case's spoiled text is gone, then
        // points the save at the copy.
        project.SetFileName(Fixture("project_golden.kdp"));
        ASSERT_TRUE(project.Load());
        project.SetFileName(Path("kept.kdp"));
        c.spoil(project);
        ExpectFailedSave(QLatin1String(c.reason));
    }
}

TEST_F(ProjectSaveTest, AFolderThatDoesNotExistFailsTheSave) {
    // The gone folder is never created; unlike CreateNew, Save does not make missing folders.
    project.SetFileName(Path("gone/new.kdp"));
    ExpectFailedSave(QString());
    EXPECT_FALSE(QFile::exists(Path("gone")));
}

}  // namespace
}  // namespace kalmor
