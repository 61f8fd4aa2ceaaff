/*
 * Tests for TModuleMemory, which keeps a working image and a snapshot of the same size, with
 * range-checked byte, bit, text and time access, hex text conversion, and loading and saving
 * files. The Image helper builds the memories most tests start from. The tests check several
 * rules. Resizing erases the working image to 0xFF while the snapshot keeps its prefix. A failed
 * access throws ERangeError and leaves the bytes as they were. Hex parsing keeps the pairs it read
 * before a bad one. A failed load leaves the image untouched.
 */
#include <gtest/gtest.h>

#include <cctype>

#include <QFile>
#include <QTemporaryDir>

#include "model/errors.h"
#include "model/module_memory.h"

namespace kalmor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// SetSize erases the working bytes to 0xFF, so each byte is then set by hand; the snapshot stays
// as SetSize left it.
TModuleMemory Image(const Bytes& bytes) {
    TModuleMemory memory;
    memory.SetSize(static_cast<int>(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i) memory.SetBytes(static_cast<int>(i), bytes[i]);
    return memory;
}

// A zero snapshot against four erased 0xFF bytes gives a changed count of 4, and TakeSnapshot
// copies the working image, which brings the count to 0.
TEST(ModuleMemoryTest, SizingErasesWorkingAndKeepsSnapshotPrefix) {
    TModuleMemory memory;
    EXPECT_EQ(memory.Size(), 0);
    memory.SetSize(4);
    EXPECT_EQ(memory.Working(), Bytes(4, 0xFF));
    EXPECT_EQ(memory.Snapshot(), Bytes(4, 0x00));
    EXPECT_EQ(memory.ChangedCount(), 4);
    memory.TakeSnapshot();
    EXPECT_EQ(memory.ChangedCount(), 0);

    memory.SetBytes(1, 0x12);
    memory.SetSize(4);  // same size: nothing changes
    EXPECT_EQ(memory.Bytes(1), 0x12);

    // Growing erases the whole working image, so the 0x12 is lost. The snapshot keeps the four
    // 0xFF bytes taken before and pads with zeros.
    memory.SetSize(8);
    EXPECT_EQ(memory.Working(), Bytes(8, 0xFF));
    EXPECT_EQ(memory.Snapshot(), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
    // Shrinking cuts the snapshot down to its first bytes.
    memory.SetSize(2);
    EXPECT_EQ(memory.Snapshot(), (Bytes{0xFF, 0xFF}));
}

// Fill's range includes its last index: Fill(0, 4, 0) on four bytes fails because index 4 is past
// the end, while Fill(1, 2, 0xAA) writes indices 1 and 2.
TEST(ModuleMemoryTest, OutOfBoundsAccessThrowsAndChangesNothing) {
    TModuleMemory memory = Image({1, 2, 3, 4});
    const Bytes before = memory.Working();
    EXPECT_THROW(memory.Bytes(4), ERangeError);
    EXPECT_THROW(memory.Bytes(-1), ERangeError);
    EXPECT_THROW(memory.SetBytes(4, 0), ERangeError);
    EXPECT_THROW(memory.Fill(0, 4, 0), ERangeError);
    EXPECT_THROW(memory.Fill(-1, 2, 0), ERangeError);
    EXPECT_THROW(memory.SetSnapshotByte(4, 0), ERangeError);
    EXPECT_EQ(memory.Working(), before);
    try {
        memory.Bytes(4);
    } catch (const ERangeError& e) {
        EXPECT_STREQ(e.what(), "Memory index out of bounds");
    }
    memory.Fill(3, 2, 0);  // last below first writes nothing
    EXPECT_EQ(memory.Working(), before);
    memory.Fill(1, 2, 0xAA);
    EXPECT_EQ(memory.Working(), (Bytes{1, 0xAA, 0xAA, 4}));
}

// Only the masked bits move: 0b1010'0101 with bit 1 set gives 0b1010'0111, then clearing bits 7
// and 0 gives 0b0010'0110.
TEST(ModuleMemoryTest, SetBitsTouchesOnlyTheMask) {
    TModuleMemory memory = Image({0b1010'0101});
    memory.SetBits(0, true, 0b0000'0010);
    EXPECT_EQ(memory.Bytes(0), 0b1010'0111);
    memory.SetBits(0, false, 0b1000'0001);
    EXPECT_EQ(memory.Bytes(0), 0b0010'0110);
}

// WriteText fills bytes first..last with the characters minus the offset, then 0xFF after a short
// text. Bytes past last keep their zeros. ReadText stops at the first 0xFF within its range.
TEST(ModuleMemoryTest, TextsWithOffsetsAndTerminators) {
    TModuleMemory memory = Image(Bytes(6, 0));
    memory.WriteText("AB", 0, 0, 3);
    EXPECT_EQ(memory.Text(), "4142FFFF0000");
    EXPECT_EQ(memory.ReadText(0, 3), "AB");
    memory.WriteText("ABCDEF", 0, 0, 3);  // as long as the field and more: no terminator
    EXPECT_EQ(memory.Text(), "414243440000");
    EXPECT_EQ(memory.ReadText(0, 3), "ABCD");
    // With offset 48, '0' is stored as 0 and '9' as 9.
    memory.WriteText("0942", 0, 48, 3);  // digits stored from 0
    EXPECT_EQ(memory.Text(), "000904020000");
    EXPECT_EQ(memory.ReadText(0, 3, 48), "0942");
    memory.WriteText(QString::fromUtf8("\u00e9\u20ac"), 0, 0, 3);  // Latin-1 kept, others '?'
    EXPECT_EQ(memory.Text(), "E93FFFFF0000");
    EXPECT_EQ(memory.ReadText(0, 3), QString::fromUtf8("\u00e9?"));
    EXPECT_THROW(memory.WriteText("x", 4, 0, 6), ERangeError);
    EXPECT_THROW(memory.ReadText(4, 7), ERangeError);  // no terminator before the image ends
    EXPECT_EQ(memory.ReadText(2, 7), "");              // an erased byte ends it in time
}

// 24:61 is no valid time and reads as 00:00. WriteTime stores only hours and minutes, so the 30
// seconds are dropped.
TEST(ModuleMemoryTest, TimesClampInvalidValuesToZero) {
    TModuleMemory memory = Image({24, 61, 23, 59});
    EXPECT_EQ(memory.ReadTime(0, 1), QTime(0, 0));
    EXPECT_EQ(memory.ReadTime(2, 3), QTime(23, 59));
    memory.WriteTime(0, 1, QTime(7, 45, 30));
    EXPECT_EQ(memory.Bytes(0), 7);
    EXPECT_EQ(memory.Bytes(1), 45);
}

// SetText reads pairs of hex digits in either case and stops once the image is full. Text gives
// uppercase hex.
TEST(ModuleMemoryTest, HexTextRoundTripsAndReportsBadDigits) {
    TModuleMemory memory = Image({0x00, 0x0A, 0xFF});
    EXPECT_EQ(memory.Text(), "000AFF");
    memory.Fill(0, 2, 0x55);
    memory.SetText("000aff");
    EXPECT_EQ(memory.Working(), (Bytes{0x00, 0x0A, 0xFF}));
    memory.SetText("123456789A");  // surplus ignored
    EXPECT_EQ(memory.Text(), "123456");

    struct Case {
        const char* text;
        Bytes after;
    };
    // "2222" stores two bytes and then throws for the missing third pair. "1 2233" fails on its
    // first pair, so nothing changes.
    const Case failures[] = {
        {"11ZZ33", {0x11, 0x34, 0x56}},  // bad pair: bytes before it already stored
        {"2222", {0x22, 0x22, 0x56}},    // too short: missing pair
        {"", {0x12, 0x34, 0x56}},
        {"1 2233", {0x12, 0x34, 0x56}},
    };
    // Each case starts from 12 34 56, so the bytes left behind show how far the parse got.
    for (const auto& c : failures) {
        memory.SetText("123456");
        EXPECT_THROW(memory.SetText(c.text), EConvertError) << c.text;
        EXPECT_EQ(memory.Working(), c.after) << c.text;
    }
    memory.SetText("12345");  // a final lone digit counts as a pair
    EXPECT_EQ(memory.Working(), (Bytes{0x12, 0x34, 0x05}));

    // SetSnapshotText writes only the snapshot, so Text still shows the working bytes. Two digits
    // are too few for three bytes.
    memory.SetSnapshotText("a0b0c0");
    EXPECT_EQ(memory.SnapshotText(), "A0B0C0");
    EXPECT_EQ(memory.Text(), "123405");
    EXPECT_THROW(memory.SetSnapshotText("A0"), EConvertError);
}

// 8-bit text (as a project file gives it) is read several digits at a time: every character at
// every place of such a run must be taken or refused exactly as one pair at a time would, in
// 8-bit text as in UTF-16, and with the bytes before a bad pair stored.
TEST(ModuleMemoryTest, EveryCharacterAtEveryPlaceOfEightBitTextReadsAsInUtf16) {
    // The 24 mixed-case hex digits fill the 12 bytes exactly, so a fault can only come from the
    // one character that was replaced.
    const QByteArray sound = "0123456789abcDEF0f1e2d3c";
    TModuleMemory expected = Image(Bytes(12, 0x00));
    expected.SetText(QString::fromLatin1(sound));
    for (int place = 0; place < sound.size(); ++place) {
        for (int c = 0; c < 256; ++c) {
            QByteArray text = sound;
            text[place] = static_cast<char>(c);
            TModuleMemory narrow = Image(Bytes(12, 0x00));
            TModuleMemory wide = Image(Bytes(12, 0x00));
            std::string narrowFault, wideFault;
            try {
                narrow.SetText(QLatin1StringView(text));
            } catch (const EConvertError& e) {
                narrowFault = e.what();
            }
            try {
                wide.SetText(QString::fromLatin1(text));
            } catch (const EConvertError& e) {
                wideFault = e.what();
            }
            ASSERT_EQ(narrowFault, wideFault) << "place " << place << " character " << c;
            ASSERT_EQ(narrow.Working(), wide.Working()) << "place " << place << " character " << c;
            const bool digit = std::isxdigit(c) != 0;
            // Every other character is a hex digit, so the text fails exactly when the replaced
            // character is not one.
            ASSERT_EQ(narrowFault.empty(), digit) << "place " << place << " character " << c;
            // place / 2 is the pair that holds the replaced character: for place 5, bytes 0 and 1
            // must already hold their expected values.
            for (int i = 0; i < place / 2; ++i) ASSERT_EQ(narrow.Bytes(i), expected.Bytes(i));
        }
    }
}

// Each test gets a fresh temporary directory; Path names a file inside it.
class MemoryFileTest : public ::testing::Test {
protected:
    QString Path(const char* name) const { return dir.filePath(name); }
    void WriteFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QTemporaryDir dir;
};

// LoadFromFile needs a file exactly as long as the image. 129 or 10 bytes against 128 fail with
// their own errors, as does a missing file.
TEST_F(MemoryFileTest, LoadFailuresLeaveTheImage) {
    TModuleMemory memory;
    memory.SetSize(128);
    WriteFile(Path("big.mod"), QByteArray(129, char(0x22)));
    try {
        memory.LoadFromFile(Path("big.mod"));
        ADD_FAILURE() << "too large file loaded";
    } catch (const EOverflowError& e) {
        EXPECT_STREQ(e.what(), "Memory file is too large");
    }
    // A short dump would replace the first bytes only and mix two images.
    WriteFile(Path("ten.mod"), QByteArray(10, char(0x11)));
    try {
        memory.LoadFromFile(Path("ten.mod"));
        ADD_FAILURE() << "short file loaded";
    } catch (const EUnderflowError& e) {
        EXPECT_STREQ(e.what(), "Memory file is too small: 10 of 128 bytes");
    }
    try {
        memory.LoadFromFile(Path("missing.mod"));
        ADD_FAILURE() << "missing file loaded";
    } catch (const EFileNotFound& e) {
        EXPECT_STREQ(e.what(), "File not found");
    }
    // After all three failures the image still holds the 0xFF bytes SetSize gave it.
    EXPECT_EQ(memory.Working(), Bytes(128, 0xFF));
}

TEST_F(MemoryFileTest, SaveWritesExactlyTheImageAndLoadsBack) {
    TModuleMemory memory;
    memory.SetSize(96);
    // i * 7 wraps modulo 256 in the cast, so the bytes vary across the whole image.
    for (int i = 0; i < 96; ++i) memory.SetBytes(i, static_cast<std::uint8_t>(i * 7));
    WriteFile(Path("dump.mod"), QByteArray(300, 'x'));  // replaced, not overwritten in place
    memory.SaveToFile(Path("dump.mod"));
    QFile file(Path("dump.mod"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The 300-byte file is cut down to the 96 image bytes.
    EXPECT_EQ(file.size(), 96);
    TModuleMemory other;
    other.SetSize(96);
    other.LoadFromFile(Path("dump.mod"));
    EXPECT_EQ(other.Working(), memory.Working());
    EXPECT_THROW(memory.SaveToFile(Path("no/such/dir/x.mod")), EFileError);
}

}  // namespace
}  // namespace kalmor
