#include <gtest/gtest.h>

#include "model/errors.h"
#include "project/project.h"
#include "project/project_errors.h"
#include "project_support.h"

// The project files every reader of the format is checked against (tests/fixtures/README.md).

namespace kalmor {
namespace {

using test::Fixture;
using test::ScopedKeepingClass;
using T = TModuleType;

struct Identity {
    TModuleType type;
    int address;
    int build;
    int serial;
    const char* caption;
    int size;
};

// Module classes with the registry's image sizes for every type the fixtures hold.
class SharedFixturesTest : public ::testing::Test {
protected:
    bool Load(const char* name) {
        project.SetFileName(Fixture(name));
        return project.Load();
    }
    void ExpectModules(const std::vector<Identity>& expected) {
        ASSERT_EQ(project.Modules().Count(), int(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i].caption);
            const TModule* m = project.Modules().Items(int(i));
            EXPECT_EQ(m->TypeId(), expected[i].type);
            EXPECT_EQ(m->Address(), expected[i].address);
            EXPECT_EQ(m->Build(), expected[i].build);
            EXPECT_EQ(m->Serial(), expected[i].serial);
            EXPECT_EQ(m->Caption(), expected[i].caption);
            EXPECT_EQ(m->Memory().Size(), expected[i].size);
        }
    }

    ScopedKeepingClass buttons{T::KXBTN8, {}};
    ScopedKeepingClass relays{T::KXREL1, {}};
    ScopedKeepingClass receivers{T::KXRCV8, {}};
    ScopedKeepingClass inputs{T::KXCON6, {}};
    ScopedKeepingClass blinds{T::KXSHT2, {}};
    TProject project;
};

TEST_F(SharedFixturesTest, Basic) {
    ASSERT_TRUE(Load("project_basic.kdp"));
    EXPECT_EQ(project.Name(), "Basic house");
    EXPECT_EQ(project.Customer().Zip(), "12345");
    EXPECT_EQ(project.Installer().Fax(), "555-0198");
    ExpectModules({{T::KXBTN8, 0x01, 0x0105, 0, "Hall buttons", 128},
                   {T::KXREL1, 0x10, 0x0814, 0, "Porch light", 128},
                   {T::KXRCV8, 0x08, 0x0104, 0x2B01, "Remote", 128},
                   {T::KXCON6, 0x02, 0x0102, 0, "Inputs & sensors", 96}});
    const TModuleMemory& hall = project.Modules().Items(0)->Memory();
    EXPECT_TRUE(hall.Text().startsWith("46726F6E7420646F6F72"));  // "Front door"
    EXPECT_EQ(hall.ChangedCount(), 1);
    EXPECT_EQ(hall.Bytes(15), 0x4C);
    EXPECT_EQ(hall.SnapshotByte(15), 0x05);
    EXPECT_TRUE(project.Errors().isEmpty());
}

TEST_F(SharedFixturesTest, Loose) {
    ASSERT_TRUE(Load("project_loose.kdp"));
    ExpectModules(
        {{T::KXBTN8, 0x00, 0, 0, "KXBTN8", 128}, {T::KXSHT2, 0x00, 0x0815, 0, "Blinds", 512}});
    EXPECT_TRUE(project.Modules().Items(0)->Memory().Text().startsWith("46726F6E"));
    // The image text carries two surplus bytes the snapshot text does not.
    const TModuleMemory& blinds = project.Modules().Items(1)->Memory();
    EXPECT_EQ(blinds.Text(), blinds.SnapshotText());
}

TEST_F(SharedFixturesTest, WithoutModules) {
    for (const char* name : {"project_empty.kdp", "project_no_modules.kdp"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Load(name));
        EXPECT_EQ(project.Modules().Count(), 0);
    }
}

TEST_F(SharedFixturesTest, Refused) {
    for (const char* name :
         {"project_unknown_type.kdp", "project_type_without_class.kdp", "project_malformed.kdp"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(Load(name), EProjectFileError);
    }
    for (const char* name : {"project_short_image.kdp", "project_missing_snapshot.kdp"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(Load(name), EConvertError);
    }
    EXPECT_FALSE(project.IsOpen());
}

}  // namespace
}  // namespace kalmor
