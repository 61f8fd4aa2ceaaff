/*
 * Checks the three layouts in which module memory holds a channel's action list: six-byte entries,
 * per-code groups of address and mask pairs, and per-code pair tables with parallel parameter
 * arrays. Each test installs the layout's reader or writer in the test module's deserialize or
 * serialize hook, then runs DecodeMemory or EncodeMemory. It compares the image bytes, the actions
 * as Describe renders them, and the lines the project collects in Errors. Bad references are
 * reported with their byte location and skipped. Entries naming an absent module are kept raw and
 * written back in place. Writers stay inside their capacity and report what they left out.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "model/channel_action.h"
#include "model/kalmor.h"
#include "support/test_module.h"

namespace kalmor {
namespace {

using test::NewTestModule;
using test::TTestModule;
using Bytes = std::vector<std::uint8_t>;

// Button modules at 03 and 05 and a subject module with four relays at 10h whose memory holds
// the tables the test lays out.
class TableCodecTest : public ::testing::Test {
protected:
    // The subject's 64-byte image holds every table the tests lay out; the button modules only act
    // as initiators, and channel i of either writes as mask 1 << i, so channel 2 of 05 is 05 04
    // and channel 7 of 03 is 03 80.
    TableCodecTest() {
        buttons3 = Add(TModuleType::KXBTN8, 0x03, test::Buttons(), 128);
        buttons5 = Add(TModuleType::KXBTN8, 0x05, test::Buttons(), 128);
        subject = Add(TModuleType::KXREL4, 0x10, test::Relays(), 64);
        subject->SetCaption("Relays");
    }
    TTestModule* Add(TModuleType type, std::uint8_t address,
                     std::vector<test::ChannelLayout> channels, int memory) {
        // The project's module list takes ownership of the module and hands back the stored
        // pointer, which the fixture keeps as a raw pointer.
        auto module = NewTestModule(type, {memory, false, std::move(channels)});
        module->SetAddress(address);
        return static_cast<TTestModule*>(manager.Modules().Add(std::move(module)));
    }
    TChannel* Ch(TModule* module, int i) const { return module->Channels().Items(i); }
    TChannelActions& R(int i) const { return Ch(subject, i)->Actions(); }
    // Copies bytes first to first + count - 1 of the working image; the iterators are not checked,
    // so callers keep inside the 64 bytes.
    Bytes Image(int first, int count) const {
        const Bytes& all = subject->Memory().Working();
        return Bytes(all.begin() + first, all.begin() + first + count);
    }
    // Decodes after forgetting the subject actions, as a family decoder does.
    void Decode(const std::function<void(TTestModule&)>& read) {
        // The read callback is captured by value because the caller passes a temporary lambda that
        // is gone by the time DecodeMemory calls the hook.
        subject->deserialize = [read](TTestModule& m, int) {
            for (const auto& channel : m.Channels()) channel->Actions().ClearSubjectActions();
            read(m);
        };
        subject->DecodeMemory();
    }
    // "initiator address:mask code p1 p2 p3" for each subject action of a list.
    static std::vector<std::string> Describe(const TChannelActions& actions) {
        std::vector<std::string> out;
        // A channel's list can hold actions whose subject is another channel; only those whose
        // subject is this channel are described.
        for (const TChannelAction* a : actions) {
            if (a->Subject() != actions.Channel()) continue;
            // Address and mask print as two-digit lowercase hex, code and parameters in decimal:
            // button 0 of 2C with code 7 and parameters 1, 2, 3 reads "2c:01 7 1 2 3".
            out.push_back(QStringLiteral("%1:%2 %3 %4 %5 %6")
                              .arg(a->Initiator()->Module()->Address(), 2, 16, QLatin1Char('0'))
                              .arg(a->Initiator()->Mask(), 2, 16, QLatin1Char('0'))
                              .arg(a->Code())
                              .arg(a->Param1())
                              .arg(a->Param2())
                              .arg(a->Param3())
                              .toStdString());
        }
        return out;
    }

    TKalmor manager;
    TTestModule* buttons3;
    TTestModule* buttons5;
    TTestModule* subject;
};

// Channel 0's table starts at 0 with 12 bytes, room for two six-byte entries of address, mask,
// code and three parameters; channel 1 has no table in this hook, so its action is not written.
TEST_F(TableCodecTest, SixByteTableWritesTheEntriesAndReadsThemBack) {
    R(0).AddOrUpdate(Ch(buttons5, 0), 1);
    R(0).AddOrUpdate(Ch(buttons5, 2), 9);
    R(1).AddOrUpdate(Ch(buttons5, 3), 2);  // another channel's table
    subject->serialize = [](TTestModule& m, int) {
        m.WriteActionTable(m.Channels().Items(0)->Actions(), 0, 12);
    };
    subject->EncodeMemory();
    // Bytes 12 and 13 lie past the table's 12 bytes and read FF.
    EXPECT_EQ(Image(0, 14),
              (Bytes{0x05, 0x01, 0x01, 0, 0, 0, 0x05, 0x04, 0x09, 0, 0, 0, 0xFF, 0xFF}));
    EXPECT_TRUE(manager.Errors().isEmpty());

    // Param3 set on the model goes away with Clear; the 0x33 that the decode reports comes from
    // byte 5, the third parameter of the first entry, patched straight into memory.
    R(0).Items(0)->SetParam3(0x33);
    R(0).Clear();
    subject->Memory().SetBytes(5, 0x33);
    Decode([](TTestModule& m) { m.ReadActionTable(m.Channels().Items(0)->Actions(), 0, 12); });
    // 0x33 shows as 51 because Describe prints parameters in decimal.
    EXPECT_EQ(Describe(R(0)), (std::vector<std::string>{"05:01 1 0 0 51", "05:04 9 0 0 0"}));
    // The decoded action is also listed on its initiator channel, once, even though the same
    // action was added, cleared and read again.
    EXPECT_EQ(Ch(buttons5, 2)->Actions().Count(), 1);
    EXPECT_TRUE(manager.Errors().isEmpty());
}

// WriteGroupedActions here takes start 0, two groups and four bytes per group; the group index is
// the code, and an initiator module takes one pair per group with its channels' masks ORed, so
// channels 0 and 1 of 05 with code 0 give 05 03 in group 0, and channel 7 of 03 with code 1 gives
// 03 80 in group 1. Unused pair slots are FF, and byte 8, past the two groups, is FF.
TEST_F(TableCodecTest, GroupedTableWritesPairsByCodeAndAddress) {
    R(0).AddOrUpdate(Ch(buttons5, 0), 0);
    R(0).AddOrUpdate(Ch(buttons3, 7), 1);
    R(0).AddOrUpdate(Ch(buttons5, 1), 0);
    subject->serialize = [](TTestModule& m, int) {
        m.WriteGroupedActions(m.Channels().Items(0)->Actions(), 0, 2, 4);
    };
    subject->EncodeMemory();
    EXPECT_EQ(Image(0, 9), (Bytes{0x05, 0x03, 0xFF, 0xFF, 0x03, 0x80, 0xFF, 0xFF, 0xFF}));

    R(0).Clear();
    // Reading splits each mask into one action per set bit, so 05 03 yields 05:01 and 05:02, each
    // carrying its group's code and zero parameters.
    Decode([](TTestModule& m) { m.ReadGroupedActions(m.Channels().Items(0)->Actions(), 0, 2, 4); });
    EXPECT_EQ(Describe(R(0)),
              (std::vector<std::string>{"05:01 0 0 0 0", "05:02 0 0 0 0", "03:80 1 0 0 0"}));
    EXPECT_TRUE(manager.Errors().isEmpty());
}

// WriteCodeActions here gets pairs at 0, second parameters present at 20, first parameters at 10,
// code 2 and 6 bytes of pairs; only the code 2 actions go in, and pair k's first and second
// parameters land at 10 + k and 20 + k.
TEST_F(TableCodecTest, CodePairTableKeepsItsParameterArrays) {
    R(2).AddOrUpdate(Ch(buttons5, 0), 2)->SetParam1(7);
    R(2).Items(0)->SetParam2(8);
    R(2).AddOrUpdate(Ch(buttons3, 1), 3);  // another code: another table's business
    R(2).AddOrUpdate(Ch(buttons3, 2), 2)->SetParam1(9);
    R(2).Items(2)->SetParam2(10);
    subject->serialize = [](TTestModule& m, int) {
        m.WriteCodeActions(m.Channels().Items(2)->Actions(), 0, true, 20, 10, 2, 6);
    };
    subject->EncodeMemory();
    // Six bytes hold three pairs and only two are used, so the third pair and the third byte of
    // each parameter array are FF.
    EXPECT_EQ(Image(0, 6), (Bytes{0x05, 0x01, 0x03, 0x04, 0xFF, 0xFF}));
    EXPECT_EQ(Image(10, 3), (Bytes{7, 9, 0xFF}));
    EXPECT_EQ(Image(20, 3), (Bytes{8, 10, 0xFF}));
    EXPECT_TRUE(manager.Errors().isEmpty());

    Decode([](TTestModule& m) {
        m.ReadCodeActions(m.Channels().Items(2)->Actions(), 0, true, 20, 10, 2, 6);
    });
    // This layout stores no third parameter, so it reads back as 0.
    EXPECT_EQ(Describe(R(2)), (std::vector<std::string>{"05:01 2 7 8 0", "03:04 2 9 10 0"}));
}

TEST_F(TableCodecTest, BadReferencesAreReportedAndSkipped) {
    auto office = NewTestModule(TModuleType::KXREL4, {256, false, test::Relays()});
    office->SetAddress(0x07);
    office->SetCaption("Office");
    TTestModule* reader = static_cast<TTestModule*>(manager.Modules().Add(std::move(office)));
    TModuleMemory& memory = reader->Memory();
    // Entries start at 216 (00D8h), 222 (00DEh), 228 (00E4h) and 234. Mask 41 sets two bits and
    // names no single channel, and 07 01 is channel 0 of the reading module, the channel that owns
    // the table.
    const Bytes sixByte = {0x2C, 0x01, 1, 0, 0, 0,  // no module at 2C
                           0x03, 0x41, 1, 0, 0, 0,  // no button 41 at 03
                           0x07, 0x01, 1, 0, 0, 0,  // the reading channel itself
                           0x05, 0x02, 4, 1, 2, 3};
    for (size_t i = 0; i < sixByte.size(); ++i)
        memory.SetBytes(240 - 24 + static_cast<int>(i), sixByte[i]);
    // One group of 8 bytes: pairs at 100, 102 (0066h), 104 (0068h) and an FF FF pair at 106. Mask
    // 13 sets bits 0, 1 and 4 of 07: bit 1 is the reading channel and bit 4 names no relay, so
    // 0066h is reported twice, while bit 0 still resolves.
    const Bytes grouped = {0x03, 0x81, 0x07, 0x13, 0x2C, 0x01, 0xFF, 0xFF};
    for (size_t i = 0; i < grouped.size(); ++i)
        memory.SetBytes(100 + static_cast<int>(i), grouped[i]);
    // Code 4 pairs at 150, 152 (0098h) and 154 with no second parameters; first parameters 50h,
    // 51h and 52h sit at 160..162, one per pair slot.
    const Bytes pairs = {0x05, 0x01, 0x2D, 0x01, 0x03, 0x02};
    for (size_t i = 0; i < pairs.size(); ++i) memory.SetBytes(150 + static_cast<int>(i), pairs[i]);
    for (int k = 0; k < 3; ++k) memory.SetBytes(160 + k, static_cast<std::uint8_t>(0x50 + k));

    reader->deserialize = [](TTestModule& m, int) {
        m.ReadActionTable(m.Channels().Items(0)->Actions(), 216, 24);
        m.ReadGroupedActions(m.Channels().Items(1)->Actions(), 100, 1, 8);
        m.ReadCodeActions(m.Channels().Items(2)->Actions(), 150, false, 0, 160, 4, 6);
    };
    reader->DecodeMemory();
    // The hook reads the six-byte table, then the grouped one, then the pairs, and the lines come
    // in that order.
    EXPECT_EQ(
        manager.Errors(),
        (QStringList{"07. Office: Invalid module reference <2C> at memory location 00D8h",
                     "07. Office: Invalid channel reference <3,41> at memory location 00DEh",
                     "07. Office: Invalid channel reference <7,1> at memory location 00E4h",
                     "07. Office: Invalid initiator reference <7,13> at memory location 0066h",
                     "07. Office: Invalid initiator reference <7,13> at memory location 0066h",
                     "07. Office: Invalid module reference <2C> at memory location 0068h",
                     "07. Office: Invalid module reference <2D> at memory location 0098h"}));
    // Of the four six-byte entries only the last resolves, with parameters 1, 2 and 3.
    EXPECT_EQ(Describe(reader->Channels().Items(0)->Actions()),
              (std::vector<std::string>{"05:02 4 1 2 3"}));
    // Bits 0 and 7 of 03; of 07's bits 0, 1 and 4 the second is the reading channel itself and
    // the third names no channel.
    EXPECT_EQ(Describe(reader->Channels().Items(1)->Actions()),
              (std::vector<std::string>{"03:01 0 0 0 0", "03:80 0 0 0 0", "07:01 0 0 0 0"}));
    // The pair behind the bad one keeps its own parameter byte.
    EXPECT_EQ(Describe(reader->Channels().Items(2)->Actions()),
              (std::vector<std::string>{"05:01 4 80 0 0", "03:02 4 82 0 0"}));
}

// The table at 240 claims 24 bytes, four entries, but the 256-byte image ends at 255. The entries
// at 240 and 246 lie inside, and the one at 252 needs bytes up to 257.
TEST_F(TableCodecTest, ReferenceLineExampleAndTablePastTheImage) {
    subject->SetAddress(0x05);
    subject->SetCaption("Office");
    buttons5->SetAddress(0x06);
    auto big = NewTestModule(TModuleType::KXREL4, {256, false, test::Relays()});
    big->SetAddress(0x05);
    big->SetCaption("Office");
    TTestModule* office = static_cast<TTestModule*>(manager.Modules().Add(std::move(big)));
    office->Memory().SetBytes(240, 0x2C);
    office->Memory().SetBytes(246, 0x03);
    office->Memory().SetBytes(247, 0x01);
    office->Memory().SetBytes(252, 0x03);  // an entry that would run past the image
    office->Memory().SetBytes(253, 0x02);
    office->deserialize = [](TTestModule& m, int) {
        m.ReadActionTable(m.Channels().Items(0)->Actions(), 240, 24);
    };
    office->DecodeMemory();
    // Running past the image ends the decode with one deserialize line that carries the bounds
    // message.
    EXPECT_EQ(
        manager.Errors(),
        (QStringList{
            "05. Office: Invalid module reference <2C> at memory location 00F0h",
            "Error deserializing memory for module 05. Message: Memory index out of bounds"}));
    EXPECT_EQ(office->Channels().Items(0)->Actions().Count(), 1);  // read before the fault
}

// The module belongs to no project, so even its own address 05 resolves to nothing. Each of the
// three reads meets 05 01 at byte 0 and reports the same text, so LastError holds it whichever
// read came last; the address prints unpadded as <5>.
TEST(TableCodecWithoutManagerTest, EveryReferenceIsInvalid) {
    auto module = NewTestModule(TModuleType::KXREL4, {32, false, test::Relays()});
    module->SetAddress(0x05);
    module->Memory().SetBytes(0, 0x05);
    module->Memory().SetBytes(1, 0x01);
    module->deserialize = [](TTestModule& m, int) {
        m.ReadActionTable(m.Channels().Items(1)->Actions(), 0, 12);
        m.ReadGroupedActions(m.Channels().Items(1)->Actions(), 0, 1, 6);
        m.ReadCodeActions(m.Channels().Items(1)->Actions(), 0, true, 20, 10, 0, 6);
    };
    module->DecodeMemory();
    EXPECT_EQ(module->LastError(),
              "05. KXREL4: Invalid module reference <5> at memory location 0000h");
    EXPECT_EQ(module->Channels().Items(1)->Actions().Count(), 0);
}

// Entries naming initiators the project lacks survive a decode and an encode byte for byte, in
// their places among the resolved ones, and resolve once the initiator's module is there.
TEST_F(TableCodecTest, UnresolvedEntriesAreWrittenBackAndResolveLater) {
    struct Case {
        const char* name;
        std::function<void(TTestModule&)> read;
        std::function<void(TTestModule&)> write;
        Bytes image;  // from 0; the rest stays FF
        // Each expected kept entry carries, among its fields, its offset in the table, its code,
        // the address 2C, its mask and the raw bytes the table held for it.
        std::vector<TUnresolvedEntry> kept;
        std::vector<std::string> resolved;  // after module 2C joins
    };
    // Six-byte: the entry at 6, 2C 02 with code 7 and parameters 1, 2, 3, is the only one that
    // names a module the project lacks. Grouped: group 0 holds 05 01 and 2C 06, and group 1 holds
    // 03 01 and 05 84; only the 2C pair is kept, and once 2C joins, its mask 06 gives 2c:02 and
    // 2c:04.
    const std::vector<Case> cases = {
        {"six-byte",
         [](TTestModule& m) { m.ReadActionTable(m.Channels().Items(0)->Actions(), 0, 24); },
         [](TTestModule& m) { m.WriteActionTable(m.Channels().Items(0)->Actions(), 0, 24); },
         {0x05, 0x01, 1, 0, 0, 0, 0x2C, 0x02, 7, 1, 2, 3, 0x03, 0x40, 2, 0, 0, 0},
         {{0, 1, 6, 7, 0x2C, 0x02, {0x2C, 0x02, 7, 1, 2, 3}}},
         {"05:01 1 0 0 0", "2c:02 7 1 2 3", "03:40 2 0 0 0"}},
        {"grouped",
         [](TTestModule& m) { m.ReadGroupedActions(m.Channels().Items(0)->Actions(), 0, 2, 6); },
         [](TTestModule& m) { m.WriteGroupedActions(m.Channels().Items(0)->Actions(), 0, 2, 6); },
         {0x05, 0x01, 0x2C, 0x06, 0xFF, 0xFF, 0x03, 0x01, 0x05, 0x84, 0xFF, 0xFF},
         {{0, 0, 2, 0, 0x2C, 0x06, {0x2C, 0x06}}},
         {"05:01 0 0 0 0", "2c:02 0 0 0 0", "2c:04 0 0 0 0", "03:01 1 0 0 0", "05:04 1 0 0 0",
          "05:80 1 0 0 0"}},
        {"code pairs",
         [](TTestModule& m) {
             // Code 3 pairs 2C 01 and 05 02 at 0, first parameters 40 and 50 at 10 and 11, second
             // ones 4 and 5 at 20 and 21; the kept entry's raw bytes gather its pair and both of
             // its parameters.
             m.ReadCodeActions(m.Channels().Items(0)->Actions(), 0, true, 20, 10, 3, 6);
         },
         [](TTestModule& m) {
             m.WriteCodeActions(m.Channels().Items(0)->Actions(), 0, true, 20, 10, 3, 6);
         },
         {0x2C, 0x01, 0x05, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 40,
          50,   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 4,    5},
         {{0, 0, 0, 3, 0x2C, 0x01, {0x2C, 0x01, 40, 4}}},
         {"2c:01 3 40 4 0", "05:02 3 50 5 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own project, so the module at 2C added at the end of one case cannot
        // resolve the next case's entries.
        TKalmor project;
        auto add = [&](TModuleType type, std::uint8_t address, auto layout, int size) {
            auto module = NewTestModule(type, {size, false, std::move(layout)});
            module->SetAddress(address);
            return static_cast<TTestModule*>(project.Modules().Add(std::move(module)));
        };
        add(TModuleType::KXBTN8, 0x03, test::Buttons(), 16);
        add(TModuleType::KXBTN8, 0x05, test::Buttons(), 16);
        TTestModule* relays = add(TModuleType::KXREL4, 0x10, test::Relays(), 32);
        for (std::size_t i = 0; i < c.image.size(); ++i)
            relays->Memory().SetBytes(static_cast<int>(i), c.image[i]);
        const Bytes before = relays->Memory().Working();
        relays->deserialize = [&c](TTestModule& m, int) {
            // Only channel 0's received actions are cleared, the channel that every case reads.
            m.Channels().Items(0)->Actions().ClearSubjectActions();
            c.read(m);
        };
        relays->serialize = [&c](TTestModule& m, int) { c.write(m); };
        relays->DecodeMemory();
        TChannelActions& actions = relays->Channels().Items(0)->Actions();
        EXPECT_EQ(actions.Unresolved(), c.kept);
        // Each kept entry is reported once, so the error count equals the number kept.
        EXPECT_EQ(project.Errors().size(), static_cast<int>(c.kept.size()));

        actions.Items(0)->SetParam3(actions.Items(0)->Param3());  // an edit elsewhere
        // Clearing memory first means any byte that matches afterwards was put there by the
        // encoder, kept entries included, not left behind by the decode.
        relays->Memory().Clear();
        relays->EncodeMemory();
        EXPECT_EQ(relays->Memory().Working(), before);

        // With 2C in the project the same image decodes with no kept entries, and the 2C entries
        // become actions.
        add(TModuleType::KXBTN8, 0x2C, test::Buttons(), 16);
        relays->DecodeMemory();
        EXPECT_TRUE(actions.Unresolved().empty());
        std::vector<std::string> got = Describe(actions);
        std::vector<std::string> want = c.resolved;
        // Only the set of actions is compared, not their order.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

// A kept entry holds its place in the table: it counts against the capacity, and entries behind
// a deleted action move up rather than leave a gap that would end the table.
TEST_F(TableCodecTest, KeptEntriesTakeTableSlots) {
    TModuleMemory& memory = subject->Memory();
    // Entry 0 resolves to 05:01 with code 1; entry 1 names 2C and is kept.
    const Bytes image = {0x05, 0x01, 1, 0, 0, 0, 0x2C, 0x02, 7, 0, 0, 0};
    for (std::size_t i = 0; i < image.size(); ++i) memory.SetBytes(static_cast<int>(i), image[i]);
    Decode([](TTestModule& m) { m.ReadActionTable(m.Channels().Items(0)->Actions(), 0, 12); });
    ASSERT_EQ(R(0).Unresolved().size(), 1u);
    manager.Errors().clear();
    subject->serialize = [](TTestModule& m, int) {
        m.WriteActionTable(m.Channels().Items(0)->Actions(), 0, 12);
    };

    // A 12-byte table holds two entries. The resolved action and the kept entry fill them, so the
    // new action is the one left out and the image stays as laid out.
    R(0).AddOrUpdate(Ch(buttons3, 0), 2);  // a third entry in a table of two
    subject->EncodeMemory();
    EXPECT_EQ(Image(0, 12), image);
    EXPECT_EQ(manager.Errors(),
              QStringList{"10. Relays: 1 action(s) of channel \"Relay 1\" could not be stored in "
                          "the module's memory"});

    R(0).Clear();
    Decode([](TTestModule& m) { m.ReadActionTable(m.Channels().Items(0)->Actions(), 0, 12); });
    // After the reload, deleting 05:01 moves the kept 2C entry up to offset 0, and the unused
    // second slot is written FF.
    TChannelActions::DeleteAction(R(0).Items(0));
    subject->EncodeMemory();
    EXPECT_EQ(Image(0, 12), (Bytes{0x2C, 0x02, 7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// Tables too small for their actions: the writer stays inside, leaves the rest out and says so
// once per channel.
TEST_F(TableCodecTest, ActionsBeyondCapacityAreLeftOutWithOneLinePerChannel) {
    auto far = NewTestModule(TModuleType::KXBTN8, {16, false, test::Buttons()});
    far->SetAddress(0xFF);  // would read as the end of a table
    TChannel* farButton = manager.Modules().Add(std::move(far))->Channels().Items(0);

    struct Case {
        const char* name;
        std::function<void(TTestModule&)> write;
        std::function<void()> actions;
        int lost;
        Bytes bytes;  // image 0..15 after the encode
    };
    const std::vector<Case> cases = {
        {"six-byte: capacity, code 300, address FF",
         [](TTestModule& m) { m.WriteActionTable(m.Channels().Items(0)->Actions(), 2, 13); },
         [&] {
             // Thirteen bytes from 2 hold two six-byte entries and one spare byte, which the
             // writer sets to FF at 14. Four actions are left out: code 300, which needs more than
             // a byte, the FF address, second parameter 256, and channel 4 of 05, which finds no
             // room.
             R(0).AddOrUpdate(Ch(buttons5, 0), 1);
             R(0).AddOrUpdate(Ch(buttons5, 1), 300);
             R(0).AddOrUpdate(farButton, 1);
             R(0).AddOrUpdate(Ch(buttons5, 2), 2)->SetParam2(256);
             R(0).AddOrUpdate(Ch(buttons5, 3), 3);
             R(0).AddOrUpdate(Ch(buttons5, 4), 4);
             R(1).AddOrUpdate(Ch(buttons5, 5), 5);  // other channel, no table: not this writer's
         },
         4,
         {0xAA, 0xAA, 5, 0x01, 1, 0, 0, 0, 5, 0x08, 3, 0, 0, 0, 0xFF, 0xAA}},
        {"grouped: third module of a group, code beyond the groups",
         [](TTestModule& m) { m.WriteGroupedActions(m.Channels().Items(0)->Actions(), 2, 3, 4); },
         [&] {
             // Three groups of four bytes at 2..13 take codes 0..2, two pairs each. Group 0 gets
             // 03 01 and 05 03, and module 10 finds no third pair. Code 3 has no group, and the FF
             // module is left out, so group 1 stays FF. 03 08 fills group 2, and three actions are
             // lost.
             R(0).AddOrUpdate(Ch(buttons5, 0), 0);
             R(0).AddOrUpdate(Ch(buttons3, 0), 0);
             R(0).AddOrUpdate(Ch(buttons5, 1), 0);
             R(0).AddOrUpdate(Ch(subject, 1), 0);   // address 10: third pair of group 0
             R(0).AddOrUpdate(Ch(buttons3, 2), 3);  // only groups 0..2
             R(0).AddOrUpdate(farButton, 1);
             R(0).AddOrUpdate(Ch(buttons3, 3), 2);
         },
         3,
         {0xAA, 0xAA, 3, 0x01, 5, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0x08, 0xFF, 0xFF, 0xAA, 0xAA}},
        {"code pairs: two tables of one channel, parameters out of range",
         [](TTestModule& m) {
             // Code 0 gets two pairs at 2..5, first parameters at 10..11 and second ones at
             // 12..13; code 1 gets one pair at 6..7 and first parameters from 14. First parameter
             // 256, channel 3 of 05 beyond room and channel 1 of 03 beyond room make three lost,
             // counted on one line though two writers ran.
             m.WriteCodeActions(m.Channels().Items(0)->Actions(), 2, true, 12, 10, 0, 4);
             m.WriteCodeActions(m.Channels().Items(0)->Actions(), 6, false, 0, 14, 1, 2);
         },
         [&] {
             R(0).AddOrUpdate(Ch(buttons5, 0), 0)->SetParam1(1);
             R(0).AddOrUpdate(Ch(buttons5, 1), 0)->SetParam1(256);
             R(0).AddOrUpdate(Ch(buttons5, 2), 0)->SetParam2(2);
             R(0).AddOrUpdate(Ch(buttons5, 3), 0);
             R(0).AddOrUpdate(Ch(buttons3, 0), 1)->SetParam1(3);
             R(0).AddOrUpdate(Ch(buttons3, 1), 1);
         },
         3,
         {0xAA, 0xAA, 5, 0x01, 5, 0x04, 3, 0x01, 0xFF, 0xFF, 1, 0, 0, 2, 3, 0xAA}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        R(0).Clear();
        R(1).Clear();
        manager.Errors().clear();
        c.actions();
        subject->serialize = [&c](TTestModule& m, int) {
            // Set inside the hook so the marker bytes stand just before the writer runs; a changed
            // marker means the writer left its table.
            for (int i : {0, 1, 14, 15}) m.Memory().SetBytes(i, 0xAA);  // neighbours of the table
            c.write(m);
        };
        subject->EncodeMemory();
        // Bytes 0, 1 and 15 are AA in every case; byte 14 is AA only where no table reaches it.
        EXPECT_EQ(Image(0, 16), c.bytes);
        EXPECT_EQ(
            manager.Errors(),
            QStringList{QStringLiteral("10. Relays: %1 action(s) of channel \"Relay 1\" could "
                                       "not be stored in the module's memory")
                            .arg(c.lost)});
    }
}

}  // namespace
}  // namespace kalmor
