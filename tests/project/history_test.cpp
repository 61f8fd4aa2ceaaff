/*
 * Exercises the recent-file list that THistory keeps on top of TApplicationSettings, stored in
 * five slots named History00 to History04 of a temporary INI file. The fixture reads those slots
 * straight from the file with QSettings, so each test checks what THistory writes as well as what
 * it reports. The cases cover dropping the oldest of six entries, moving an entry that is already
 * listed to the top without regard to letter case, removing an entry, loading stored lists that
 * hold duplicates and gaps, and how the store flag of Add interacts with OnChange.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include "project/application_settings.h"
#include "project/history.h"
#include "support/test_module.h"

namespace kalmor {
namespace {

class HistoryTest : public ::testing::Test {
protected:
    // The five slots as stored; a slot without a value reads as "<none>".
    QStringList Slots() const {
        QSettings store(file, QSettings::IniFormat);
        QStringList values;
        for (int slot = 0; slot < 5; ++slot) {
            // The single-digit arg gives History00 to History04, which covers only slots 0 to 4.
            const QString name = QStringLiteral("History0%1").arg(slot);
            // contains() tells a slot that was never written apart from one written empty;
            // AddStoresOnlyWhenAsked depends on this.
            values << (store.contains(name) ? store.value(name).toString()
                                            : QStringLiteral("<none>"));
        }
        return values;
    }
    void StoreSlots(const QStringList& values) {
        // Writes through the settings object under test, so slots at or beyond values.size() keep
        // their earlier values; every case below passes all five.
        for (int slot = 0; slot < values.size(); ++slot) settings.SetHistory(slot, values[slot]);
    }

    QTemporaryDir dir;
    QString file = dir.filePath("settings.ini");
    // Declared after file, so file is already initialised when the settings are built from it.
    TApplicationSettings settings{file};
};

TEST_F(HistoryTest, ASixthEntryDropsTheOldest) {
    THistory history(&settings);
    EXPECT_EQ(history.Count(), 0);
    EXPECT_EQ(history.MaxCount(), 5);
    for (const char* path :
         {"/p/1.kdp", "/p/2.kdp", "/p/3.kdp", "/p/4.kdp", "/p/5.kdp", "/p/6.kdp"})
        history.Add(path, true);
    // Newest first: the sixth Add pushes /p/1.kdp past slot 4, and it is dropped.
    const QStringList expected{"/p/6.kdp", "/p/5.kdp", "/p/4.kdp", "/p/3.kdp", "/p/2.kdp"};
    EXPECT_EQ(history.Items(), expected);
    EXPECT_EQ(Slots(), expected);
    // A new THistory on the same settings loads the same order, which shows Add(..., true) stored
    // all five.
    EXPECT_EQ(THistory(&settings).Items(), expected);
}

TEST_F(HistoryTest, AnEntryAlreadyListedMovesToTheTopIgnoringLetterCase) {
    THistory history(&settings);
    history.Add("/p/A.kdp", true);
    history.Add("/p/b.kdp", true);
    history.Add("/p/c.kdp", true);
    // This matches /p/b.kdp when letter case is ignored. The new spelling replaces the old one and
    // goes to the top, so the count stays 3.
    history.Add("/P/B.KDP", true);
    EXPECT_EQ(history.Items(), (QStringList{"/P/B.KDP", "/p/c.kdp", "/p/A.kdp"}));
    // Every slot is written, the unused ones empty.
    EXPECT_EQ(Slots(), (QStringList{"/P/B.KDP", "/p/c.kdp", "/p/A.kdp", "", ""}));
    // Non-ASCII letters are also compared without case: the second Add replaces the first, so the
    // count is 4 rather than 5 and the later spelling is item 0.
    history.Add("/p/Ä.kdp", true);
    history.Add("/P/ä.KDP", true);
    EXPECT_EQ(history.Count(), 4);
    EXPECT_EQ(history.Item(0), "/P/ä.KDP");
}

TEST_F(HistoryTest, RemovingFromAFullListEmptiesSlot04) {
    // The slots are written before THistory is constructed, so its constructor loads them.
    StoreSlots({"/1", "/2", "/3", "/4", "/5"});
    THistory history(&settings);
    int changes = 0;
    history.OnChange = [&](THistory* sender) {
        EXPECT_EQ(sender, &history);
        ++changes;
    };
    // The later entries move up one place, and slot 04 is written empty rather than left at /5.
    history.Remove("/3");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Slots(), (QStringList{"/1", "/2", "/4", "/5", ""}));
    // An unlisted path changes nothing, and OnChange is not called.
    history.Remove("/not/listed");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(history.Count(), 4);
}

TEST_F(HistoryTest, LoadingKeepsEverySlotAndCollapsesDuplicates) {
    const struct {
        const char* name;
        QStringList stored;
        QStringList expected;
    } cases[] = {
        {"a later duplicate", {"A", "B", "B", "", ""}, {"A", "B"}},
        {"duplicates differing in case", {"/x/A", "/y", "/X/a", "/z", "/Y"}, {"/x/A", "/y", "/z"}},
        {"empty slots between", {"", "A", "", "C", ""}, {"A", "C"}},
        {"the same entry everywhere", {"A", "A", "A", "A", "A"}, {"A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites all five slots, so no value carries over from the previous case.
        StoreSlots(c.stored);
        THistory history(&settings);
        EXPECT_EQ(history.Items(), c.expected);
        // Duplicates and gaps are collapsed only in memory; the file keeps every slot as it was.
        EXPECT_EQ(Slots(), c.stored);  // loading writes nothing
    }
}

TEST_F(HistoryTest, AddStoresOnlyWhenAskedButAlwaysTellsOfTheChange) {
    THistory history(&settings);
    int changes = 0;
    history.OnChange = [&](THistory*) { ++changes; };
    // With false, the entry lives only in memory and no slot is written, yet OnChange still fires.
    history.Add("/kept/in/memory.kdp", false);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Slots(), (QStringList{"<none>", "<none>", "<none>", "<none>", "<none>"}));
    history.Add("/stored.kdp", true);
    EXPECT_EQ(changes, 2);
    // A storing Add writes the whole list, including the entry that was kept only in memory.
    EXPECT_EQ(Slots(), (QStringList{"/stored.kdp", "/kept/in/memory.kdp", "", "", ""}));
}

}  // namespace
}  // namespace kalmor
