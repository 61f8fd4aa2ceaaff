/*
 * Checks TProject's file format and lifecycle using module classes whose settings are just their
 * image bytes. ProjectTest registers keeping classes for five types and can build the golden
 * project in code. It compares projects by ModuleFacts, a flat copy of each module's type,
 * address, build, serial, caption and both image texts, in list order. Tests save and load through
 * a temporary folder and compare against the golden and foreign fixtures. Others check the decode
 * and encode error lists, CreateNew, Close, Clear and the default detection types.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "model/errors.h"
#include "project/project.h"
#include "project_support.h"

namespace kalmor {
namespace {

using test::Fixture;
using test::ReadAll;
using test::ScopedKeepingClass;
using test::TKeepingModule;
using test::WriteAll;
using T = TModuleType;

// A flat copy of one module as the tests compare it, taken in the order the project lists its
// modules.
struct ModuleFacts {
    TModuleType type;
    int address;
    int build;
    int serial;
    QString caption;
    QString memory;
    QString snapshot;
};

// Lets gtest print a module readably when a vector comparison fails.
void PrintTo(const ModuleFacts& m, std::ostream* os) {
    *os << ModuleTypeValueName(m.type).toStdString() << " @" << m.address << " build " << m.build
        << " serial " << m.serial << " \"" << m.caption.toStdString() << "\" "
        << m.memory.toStdString() << " / " << m.snapshot.toStdString();
}

// Two modules are equal only when every field matches.
bool operator==(const ModuleFacts& a, const ModuleFacts& b) {
    return a.type == b.type && a.address == b.address && a.build == b.build &&
           a.serial == b.serial && a.caption == b.caption && a.memory == b.memory &&
           a.snapshot == b.snapshot;
}

// Keeps the list order, so a loaded project matches only if its modules come back in the same
// order.
std::vector<ModuleFacts> FactsOf(const TProject& project) {
    std::vector<ModuleFacts> facts;
    for (const TModule* m : project.Modules()) {
        facts.push_back({m->TypeId(), m->Address(), m->Build(), m->Serial(), m->Caption(),
                         m->Memory().Text(), m->Memory().SnapshotText()});
    }
    return facts;
}

// Returns size random bytes as 2*size upper-case hex digits; a draw of 10 becomes "0a" and then
// "0A".
QString RandomImage(int size) {
    QString text;
    for (int i = 0; i < size; ++i) {
        text += QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(256), 2, 16,
                                         QLatin1Char('0'));
    }
    return text.toUpper();
}

// Test classes for the types these tests use: four-byte images, except KXSHT2, whose image
// size follows its build as the registry has it, and KXTPN4 without an image.
class ProjectTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }

    TKeepingModule* AddModule(TProject& target, const ModuleFacts& facts) {
        // The cast holds only for types a ScopedKeepingClass has registered; every type passed
        // here is among the fixture's members.
        auto module = CreateModuleOfType(facts.type);
        auto* keeping = static_cast<TKeepingModule*>(module.get());
        keeping->SetAddress(static_cast<std::uint8_t>(facts.address));
        keeping->SetBuild(facts.build);
        keeping->SetSerial(facts.serial);
        keeping->SetCaption(facts.caption);
        // Sets both images and copies the working one into settings, so a later save encodes the
        // same bytes back.
        keeping->SetImage(facts.memory, facts.snapshot);
        target.Modules().Add(std::move(module));
        return keeping;
    }

    // The project of the golden file, built in code.
    void BuildGolden(TProject& target) {
        target.SetName(QStringLiteral("Villa Nordhang"));
        target.SetComments(
            QStringLiteral("Wiring done in May.\r\nSecond floor & attic: <to do>\r\nEnds here."));
        TCustomer& customer = target.Customer();
        customer.SetName(QStringLiteral("Anna Müller"));
        customer.SetAddress(QStringLiteral("Lindenweg 3"));
        customer.SetCity(QStringLiteral("Überlingen"));
        customer.SetZip(QStringLiteral("88662"));
        customer.SetPhone(QStringLiteral("+49 7551 000000"));
        customer.SetEmail(QStringLiteral("anna@example.org"));
        target.Installer().SetName(QStringLiteral("Elektro Nord"));
        target.Installer().SetEmail(QStringLiteral("info@example.com"));
        for (const ModuleFacts& facts : GoldenModules()) AddModule(target, facts);
        // Made with factory defaults only: caption and image as a new module has them.
        target.Modules().Add(CreateModuleOfType(T::KXBTN8))->SetAddress(0x0A);
    }

    // Both modules that BuildGolden sets up fully, in the order the golden file lists them.
    static std::vector<ModuleFacts> GoldenModules() {
        return {{T::KXREL4, 0x05, 0x1025, 0, "Hall", "0102FF00", "01020304"},
                {T::KXPRL4, 0x1A, 0x0101, 0x0102, "Kitchen \"east\"", "A0B1C2D3", "A0B1C2D3"}};
    }

    void ExpectGolden(const TProject& loaded) {
        EXPECT_EQ(loaded.Name(), "Villa Nordhang");
        EXPECT_EQ(loaded.Comments(),
                  "Wiring done in May.\r\nSecond floor & attic: <to do>\r\nEnds here.");
        EXPECT_EQ(loaded.Customer().City(), "Überlingen");
        EXPECT_EQ(loaded.Customer().Zip(), "88662");
        EXPECT_EQ(loaded.Customer().Fax(), "");
        EXPECT_EQ(loaded.Installer().Email(), "info@example.com");
        std::vector<ModuleFacts> expected = GoldenModules();
        // The factory-default KXBTN8: its caption is the type name, its working image is all FF
        // and its snapshot all 00.
        expected.push_back({T::KXBTN8, 0x0A, 0, 0, "KXBTN8", "FFFFFFFF", "00000000"});
        EXPECT_EQ(FactsOf(loaded), expected);
    }

    QTemporaryDir dir;
    ScopedKeepingClass relays{T::KXREL4, {4, {}, {}}};
    ScopedKeepingClass dynamicRelays{T::KXPRL4, {4, {}, {}}};
    ScopedKeepingClass buttons{T::KXBTN8, {4, {}, {}}};
    ScopedKeepingClass blinds{T::KXSHT2, {}};
    ScopedKeepingClass panels{T::KXTPN4, {0, {}, {}}};
    TProject project;
};

// The project built in code must save to exactly the fixture's bytes.
TEST_F(ProjectTest, SavesTheExactFileFormat) {
    BuildGolden(project);
    project.SetFileName(Path("golden.kdp"));
    EXPECT_TRUE(project.Save());
    EXPECT_EQ(QString::fromUtf8(ReadAll(Path("golden.kdp"))),
              QString::fromUtf8(ReadAll(Fixture("project_golden.kdp"))));
    EXPECT_FALSE(project.IsOpen());  // saving opens nothing
}

TEST_F(ProjectTest, LoadsTheFileFormatAndWritesItBackUnchanged) {
    int opened = 0;
    // Load must raise OnOpen once, with the project already open when the handler runs.
    project.OnOpen = [&](TProject* sender) {
        EXPECT_EQ(sender, &project);
        EXPECT_TRUE(project.IsOpen());
        ++opened;
    };
    project.SetFileName(Fixture("project_golden.kdp"));
    ASSERT_TRUE(project.Load());
    EXPECT_EQ(opened, 1);
    ExpectGolden(project);
    // Every loaded module must point back to the project that loaded it.
    for (const TModule* module : project.Modules()) EXPECT_EQ(module->Kalmor(), &project);

    project.SetFileName(Path("again.kdp"));
    project.Save();
    // Loading and then saving without changes must reproduce the fixture byte for byte.
    EXPECT_EQ(ReadAll(Path("again.kdp")), ReadAll(Fixture("project_golden.kdp")));
    EXPECT_TRUE(project.Errors().isEmpty());
}

TEST_F(ProjectTest, RoundTripKeepsTextsModulesAndImages) {
    // Texts the writer must keep exactly: surrounding blanks, mixed CR, LF and CRLF endings, XML
    // markup characters, a "]]>" sequence, a character outside the basic plane, a leading U+FEFF
    // and blank-only values.
    project.SetName(QStringLiteral("  padded name\t"));
    project.SetComments(
        QStringLiteral("line 1\r\nline 2\nline 3\rline 4\r\n\r\n& <b> \"q\" 'a' "
                       "]]> \U0001F600 Ω\r"));
    project.Customer().SetAddress(QStringLiteral("   "));
    project.Customer().SetName(QStringLiteral("\uFEFFstarts with a zero-width no-break space"));
    project.Customer().SetEmail(QStringLiteral("\n"));
    project.Installer().SetCity(QStringLiteral("Zürich\r\nOerlikon"));
    // Out of address order, a duplicate address, an image sized by its build (512 bytes).
    const std::vector<ModuleFacts> modules = {
        {T::KXSHT2, 0x30, 0x0815, 0, "Blinds & shutters", RandomImage(512), RandomImage(512)},
        {T::KXREL4, 0x05, 0x1025, 0, "Hall", RandomImage(4), RandomImage(4)},
        {T::KXPRL4, 0xFE, 0xFFFF, 0xFFFF, "Attic", RandomImage(4), RandomImage(4)},
        {T::KXREL4, 0x05, 0, 0, "Hall too", "00FF00FF", "FF00FF00"},
        {T::KXTPN4, 0x00, 0x12345, 0x10000, "No image", "", ""},
    };
    // Values beyond 16 bits, build 0x12345 and serial 0x10000, must survive as well, and the
    // KXTPN4 module has no image at all.
    for (const ModuleFacts& facts : modules) AddModule(project, facts);
    project.SetFileName(Path("trip.kdp"));
    project.Save();

    TProject loaded;
    loaded.SetFileName(Path("trip.kdp"));
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.Name(), project.Name());
    EXPECT_EQ(loaded.Comments(), project.Comments());
    EXPECT_EQ(loaded.Customer(), project.Customer());
    EXPECT_EQ(loaded.Installer(), project.Installer());
    // Matching both the source project and the plain facts shows that saving also left the source
    // project's modules unchanged.
    EXPECT_EQ(FactsOf(loaded), FactsOf(project));
    EXPECT_EQ(FactsOf(loaded), modules);
    // The KXSHT2 module, first in the list, keeps its 512-byte image after loading at build
    // 0x0815.
    EXPECT_EQ(loaded.Modules().Items(0)->Memory().Size(), 512);
}

// The file is read in pieces; a large one must arrive whole, in order.
TEST_F(ProjectTest, LoadsAFileOfManyReadPiecesWhole) {
    // 100 modules with two 512-byte images each write at least 100 × 2 × 1024 = 204800 hex digits,
    // above the 196608 bytes asserted below.
    for (int address = 0; address < 100; ++address) {
        AddModule(project, {T::KXSHT2, address, 0x0815, 0, QStringLiteral("Blind %1").arg(address),
                            RandomImage(512), RandomImage(512)});
    }
    project.SetFileName(Path("large.kdp"));
    project.Save();
    ASSERT_GT(QFileInfo(Path("large.kdp")).size(), 3 * 64 * 1024);

    TProject loaded;
    loaded.SetFileName(Path("large.kdp"));
    ASSERT_TRUE(loaded.Load());
    // Every module must arrive complete and in its original order.
    EXPECT_EQ(FactsOf(loaded), FactsOf(project));
}

// What other writers may produce: a declaration, another root, elements in another order,
// elements the format does not have, lower-case type and digits, surplus or odd digits, missing
// or unparsable attributes, an empty caption and two modules on one address.
TEST_F(ProjectTest, LoadsTheFormsOtherWritersProduce) {
    // Set beforehand so the test shows the load overwrote them rather than leaving texts missing
    // from the file as they were.
    project.SetName(QStringLiteral("previous"));
    project.Customer().SetName(QStringLiteral("previous"));
    project.Installer().SetName(QStringLiteral("previous"));
    project.SetFileName(Fixture("project_foreign.kdp"));
    ASSERT_TRUE(project.Load());

    EXPECT_EQ(project.Name(), "");  // every text is taken from the file, missing ones empty
    EXPECT_EQ(project.Comments(), "Only comments");
    EXPECT_EQ(project.Customer(), TCustomer());
    EXPECT_EQ(project.Installer(), TCustomer());
    // Where the fixture's attributes are missing or unparsable, the build falls back to
    // DefaultBuild; the first module's caption comes back as its type name.
    const std::vector<ModuleFacts> expected = {
        {T::KXREL4, 0x0C, 0x1025, 0, "KXREL4", "0A0B0C0D", "0A0B0C0D"},
        {T::KXREL4, 0x00, DefaultBuild(T::KXREL4), 0, "No attributes", "11223344", "11223344"},
        {T::KXREL4, 0xFF, DefaultBuild(T::KXREL4), 0, "Bad numbers", "00000000", "00000000"},
        {T::KXREL4, 0x0C, DefaultBuild(T::KXREL4), 0xAB, "Same address", "FFFFFF0F", "FFFFFFFF"},
    };
    EXPECT_EQ(FactsOf(project), expected);
    // Both modules on 0x0C are kept, and the list reports the duplicate.
    EXPECT_TRUE(project.Modules().HasDuplicateAddress(0x0C));
}

struct DocumentCase {
    const char* name;
    const char* document;
    int modules;
};

TEST_F(ProjectTest, LoadsDocumentsWithoutModulesOrImages) {
    const DocumentCase cases[] = {
        {"no Modules element", "<Project><Settings><Name>n</Name></Settings></Project>", 0},
        {"empty Modules element", "<Project><Modules/></Project>", 0},
        {"no image elements for a module without an image",
         "<Project><Modules><Module type=\"KXTPN4\"/></Modules></Project>", 1},
        {"empty image elements for a module without an image",
         "<Project><Modules><Module type=\"KXTPN4\"><Memory/><Snapshot></Snapshot></Module>"
         "</Modules></Project>",
         1},
    };
    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        TProject fresh;
        // This stale module must be gone after each load, even when the file lists none.
        AddModule(fresh, {T::KXREL4, 1, 0, 0, "old", "00000000", "00000000"});
        WriteAll(Path("case.kdp"), c.document);
        fresh.SetFileName(Path("case.kdp"));
        ASSERT_TRUE(fresh.Load());
        EXPECT_EQ(fresh.Modules().Count(), c.modules);
        // A file without modules still opens the project.
        EXPECT_TRUE(fresh.IsOpen());
    }
}

TEST_F(ProjectTest, DecodeFailureLeavesOneErrorLineAndTheLoadGoesOn) {
    // Declared in the test body, it replaces the member's KXREL4 factory with one whose module at
    // 0x07 throws while decoding, and restores it when the test ends.
    ScopedKeepingClass failing{T::KXREL4, {4, {}, {}}, 0x07};
    WriteAll(Path("decode.kdp"),
             "<Project><Modules>"
             "<Module type=\"KXREL4\" address=\"06\"><Memory>01010101</Memory>"
             "<Snapshot>01010101</Snapshot></Module>"
             "<Module type=\"KXREL4\" address=\"07\"><Memory>02020202</Memory>"
             "<Snapshot>02020202</Snapshot></Module>"
             "<Module type=\"KXREL4\" address=\"08\"><Memory>03030303</Memory>"
             "<Snapshot>03030303</Snapshot></Module>"
             "</Modules></Project>");
    project.SetFileName(Path("decode.kdp"));
    ASSERT_TRUE(project.Load());
    EXPECT_TRUE(project.IsOpen());
    ASSERT_EQ(project.Modules().Count(), 3);
    // Exactly one line is added, with the address as two hex digits and the exception's message.
    EXPECT_EQ(project.Errors(),
              QStringList{"Error deserializing memory for module 07. Message: boom"});
    const auto settings = [&](int i) {
        return static_cast<TKeepingModule*>(project.Modules().Items(i))->settings;
    };
    EXPECT_EQ(settings(0), std::vector<std::uint8_t>(4, 0x01));
    // Decoding threw before assigning, so the failed module's settings stay empty.
    EXPECT_TRUE(settings(1).empty());
    EXPECT_EQ(settings(2), std::vector<std::uint8_t>(4, 0x03));  // decoded after the failure
    // The failed module keeps the image it was loaded with.
    EXPECT_EQ(project.Modules().Items(1)->Memory().Text(), "02020202");
}

TEST_F(ProjectTest, SaveEncodesEveryModuleAndKeepsThePreviousImageWhenEncodingFails) {
    // Save must encode every module from its current settings, not reuse the last image.
    TKeepingModule* good =
        AddModule(project, {T::KXREL4, 0x05, 0, 0, "ok", "01020304", "00000000"});
    TKeepingModule* bad =
        AddModule(project, {T::KXREL4, 0x06, 0, 0, "bad", "0A0B0C0D", "00000000"});
    good->settings = {0x42, 0x43};  // what the settings say now: encoding must write it
    bad->settings = {0xEE, 0xEE, 0xEE, 0xEE};
    bad->failEncode = true;  // writes its part into the erased image, then fails
    project.SetFileName(Path("encode.kdp"));
    // Encode failures are collected in Errors while Save still returns true.
    EXPECT_TRUE(project.Save());
    EXPECT_EQ(project.Errors(),
              QStringList{"Error serializing memory for module 06. Message: no room"});

    TProject loaded;
    loaded.SetFileName(Path("encode.kdp"));
    ASSERT_TRUE(loaded.Load());
    // Encoding writes the two settings bytes into an erased image, so the untouched bytes read FF:
    // 42, 43, FF, FF.
    EXPECT_EQ(loaded.Modules().Items(0)->Memory().Text(), "4243FFFF");  // encoded afresh
    // The failed encode had written EE bytes, yet the saved image is the one from before it.
    EXPECT_EQ(loaded.Modules().Items(1)->Memory().Text(), "0A0B0C0D");
}

TEST_F(ProjectTest, LoadOfAMissingFileChangesNothing) {
    BuildGolden(project);
    int opened = 0;
    project.OnOpen = [&](TProject*) { ++opened; };
    // A missing file and a directory both make Load return false without throwing, and the file
    // name is kept.
    for (const QString& path : {Path("missing.kdp"), dir.path()}) {
        project.SetFileName(path);
        EXPECT_FALSE(project.Load());
        EXPECT_EQ(project.FileName(), path);
    }
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(project.IsOpen());
    // The built project stays whole, and OnOpen is never called.
    EXPECT_EQ(project.Modules().Count(), 3);
    EXPECT_EQ(project.Name(), "Villa Nordhang");
}

TEST_F(ProjectTest, CreateNewStartsAnEmptyProjectInANewFolder) {
    BuildGolden(project);
    project.SetName(QStringLiteral("Fresh"));
    int opened = 0;
    project.OnOpen = [&](TProject*) {
        EXPECT_TRUE(project.IsOpen());
        ++opened;
    };
    // Neither a nor b exists yet; CreateNew has to make both.
    project.SetFileName(Path("a/b/new.kdp"));
    EXPECT_EQ(project.CreateNew(), TCreateResult::crCreated);
    EXPECT_TRUE(project.IsOpen());
    EXPECT_EQ(opened, 1);
    // The name and installer survive CreateNew, while comments, customer and modules are reset.
    EXPECT_EQ(project.Name(), "Fresh");
    EXPECT_EQ(project.Comments(), "");
    EXPECT_EQ(project.Customer(), TCustomer());
    EXPECT_EQ(project.Installer().Name(), "Elektro Nord");  // the installer stays
    EXPECT_EQ(project.Modules().Count(), 0);

    // The new file on disk must hold the same state.
    TProject loaded;
    loaded.SetFileName(Path("a/b/new.kdp"));
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.Name(), "Fresh");
    EXPECT_EQ(loaded.Installer().Name(), "Elektro Nord");
    EXPECT_EQ(loaded.Modules().Count(), 0);
}

TEST_F(ProjectTest, CreateNewReplacesAnExistingFileOnlyWhenAsked) {
    WriteAll(Path("taken.kdp"), "precious");
    BuildGolden(project);
    project.SetFileName(Path("taken.kdp"));
    int opened = 0;
    project.OnOpen = [&](TProject*) { ++opened; };

    // Without the flag, an existing file is left alone and nothing in the project changes.
    EXPECT_EQ(project.CreateNew(), TCreateResult::crFileExists);
    EXPECT_EQ(ReadAll(Path("taken.kdp")), "precious");
    EXPECT_FALSE(project.IsOpen());
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(project.Modules().Count(), 3);
    EXPECT_EQ(project.Comments().isEmpty(), false);

    // With true, the file is replaced and the project opens.
    EXPECT_EQ(project.CreateNew(true), TCreateResult::crCreated);
    EXPECT_TRUE(project.IsOpen());
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(ReadAll(Path("taken.kdp")).startsWith("<Project>\n"));
}

TEST_F(ProjectTest, CreateNewFailsWithoutChangeWhenTheFolderCannotBeMade) {
    WriteAll(Path("plain-file"), "x");
    BuildGolden(project);
    project.SetFileName(Path("plain-file/sub/new.kdp"));
    // A plain file in the path blocks making the folder, and the project stays as built.
    EXPECT_EQ(project.CreateNew(), TCreateResult::crFailed);
    EXPECT_FALSE(project.IsOpen());
    EXPECT_EQ(project.Modules().Count(), 3);
    EXPECT_EQ(project.Name(), "Villa Nordhang");
}

TEST_F(ProjectTest, CloseKeepsTheModulesAndTellsWhetherItStayedClosed) {
    project.SetFileName(Fixture("project_golden.kdp"));
    ASSERT_TRUE(project.Load());
    int closed = 0;
    // OnClose runs after the project is closed, with the project as sender.
    project.OnClose = [&](TProject* sender) {
        EXPECT_EQ(sender, &project);
        EXPECT_FALSE(project.IsOpen());
        ++closed;
    };
    EXPECT_TRUE(project.Close());
    EXPECT_EQ(closed, 1);
    // Closing keeps the loaded modules.
    EXPECT_EQ(project.Modules().Count(), 3);

    // A handler that opens a project again makes Close report it.
    project.OnClose = [&](TProject*) { project.Load(); };
    EXPECT_FALSE(project.Close());
    EXPECT_TRUE(project.IsOpen());
}

TEST_F(ProjectTest, ClearEmptiesTheProjectButKeepsInstallerAndFile) {
    BuildGolden(project);
    project.SetFileName(QStringLiteral("/some/file.kdp"));
    TModuleTypeSet types;
    types.Include(T::KXCLM1);
    project.SetDetectTypes(types);
    // Clear resets name, comments, customer and modules but keeps the installer, the file name and
    // the detection types set just before.
    project.Clear();
    EXPECT_EQ(project.Name(), "");
    EXPECT_EQ(project.Comments(), "");
    EXPECT_EQ(project.Customer(), TCustomer());
    EXPECT_EQ(project.Installer().Name(), "Elektro Nord");
    EXPECT_EQ(project.Modules().Count(), 0);
    EXPECT_EQ(project.FileName(), "/some/file.kdp");
    EXPECT_EQ(project.DetectTypes(), types);
}

TEST(ProjectDetectTypesTest, StartWithTheTypesAutoDetectionKnows) {
    const TProject project;
    // The ordinals whose types start in DetectTypes; every other ordinal must start outside it.
    const std::vector<int> ordinals = {0, 1, 2, 4, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 19};
    for (int ordinal = 0; ordinal < kModuleTypeCount; ++ordinal) {
        // count == 1 turns list membership into the expected flag for each ordinal.
        const bool expected = std::count(ordinals.begin(), ordinals.end(), ordinal) == 1;
        EXPECT_EQ(project.DetectTypes().Has(*ModuleTypeFromOrdinal(ordinal)), expected) << ordinal;
    }
}

}  // namespace
}  // namespace kalmor
