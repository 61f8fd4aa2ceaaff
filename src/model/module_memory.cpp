#include "model/module_memory.h"

#include <algorithm>
#include <array>
#include <type_traits>

#include <QFile>
#include <QtEndian>

#include "bus/hex.h"
#include "model/atomic_write.h"
#include "model/errors.h"
#include "model/regular_file.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KALMOR_HEX_SSE2 1
#endif

namespace kalmor {
namespace {

const char* const kOutOfBounds = "Memory index out of bounds";

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// The value of a pair of one or two hex digits; throws EConvertError otherwise.
std::uint8_t PairValue(QStringView pair) {
    int value = 0;
    for (QChar c : pair) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            throw EConvertError(
                ("'" + pair.toString() + "' is not a valid hexadecimal value").toStdString());
        }
        value = value * 16 + digit;
    }
    if (pair.isEmpty()) throw EConvertError("Missing hexadecimal digits in memory text");
    return static_cast<std::uint8_t>(value);
}

QString HexText(const std::vector<std::uint8_t>& bytes) {
    QString text(static_cast<qsizetype>(bytes.size()) * 2, Qt::Uninitialized);
    HexDigits(bytes.data(), bytes.size(), reinterpret_cast<char16_t*>(text.data()));
    return text;
}

// Digit values by character code; -1 for anything that is not a hex digit.
constexpr std::array<std::int8_t, 128> MakeDigitValues() {
    std::array<std::int8_t, 128> values{};
    values.fill(-1);
    for (int c = 0; c < 10; ++c) values[static_cast<size_t>('0' + c)] = static_cast<std::int8_t>(c);
    for (int c = 0; c < 6; ++c) {
        values[static_cast<size_t>('a' + c)] = static_cast<std::int8_t>(10 + c);
        values[static_cast<size_t>('A' + c)] = static_cast<std::int8_t>(10 + c);
    }
    return values;
}
constexpr std::array<std::int8_t, 128> kDigitValues = MakeDigitValues();

template <typename Unit>
int DigitValue(Unit unit) {
    const auto code = static_cast<std::make_unsigned_t<Unit>>(unit);
    return code < 128 ? kDigitValues[code] : -1;
}

// The value of the pair at digits, or -1 when it is not two hex digits.
template <typename Unit>
int WholePairValue(const Unit* digits) {
    const int high = DigitValue(digits[0]);
    const int low = DigitValue(digits[1]);
    return (high | low) < 0 ? -1 : high << 4 | low;
}

// Four bytes from eight hex digits of 8-bit text at once, all eight bytes of the word worked on
// side by side; false when one of them is not a hex digit.
bool EightDigits(const char* digits, std::uint8_t* out) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = kOnes * 0x80;
    const std::uint64_t x = qFromLittleEndian<quint64>(digits);
    const auto hasZero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHigh) != 0; };
    // ASCII, and not below 20h, which the case folding below would take for digits.
    if ((x & kHigh) != 0 || hasZero(x & (kOnes * 0xE0))) return false;
    const std::uint64_t folded = x | (kOnes * 0x20);  // 'A'..'F' as 'a'..'f'
    // A byte's high bit tells whether it lies in a range: no byte carries into the next.
    const auto within = [folded](std::uint8_t first, std::uint8_t last) {
        return (folded + kOnes * (0x80 - first)) & ~(folded + kOnes * (0x7F - last)) & kHigh;
    };
    const std::uint64_t letters = within('a', 'f');
    if ((within('0', '9') | letters) != kHigh) return false;
    const std::uint64_t nibbles = (folded & (kOnes * 0x0F)) + (letters >> 7) * 9;
    const std::uint64_t pairs =
        ((nibbles & 0x00FF00FF00FF00FFULL) << 4) | ((nibbles >> 8) & 0x00FF00FF00FF00FFULL);
    for (int k = 0; k < 4; ++k) out[k] = static_cast<std::uint8_t>(pairs >> (16 * k));
    return true;
}

#ifdef KALMOR_HEX_SSE2
// Eight bytes from sixteen hex digits at once; false when one of them is not a hex digit.
bool SixteenDigits(const char* digits, std::uint8_t* out) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits));
    // Unsigned "below" as "the minimum is itself": a digit is 0..9 above '0', a letter (either
    // case) 0..5 above 'a'.
    const __m128i digit = _mm_sub_epi8(x, _mm_set1_epi8('0'));
    const __m128i letter = _mm_sub_epi8(_mm_or_si128(x, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
    const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
    if (_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)) != 0xFFFF) return false;
    const __m128i nibbles =
        _mm_or_si128(_mm_and_si128(isDigit, digit),
                     _mm_andnot_si128(isDigit, _mm_add_epi8(letter, _mm_set1_epi8(10))));
    // Each 16-bit lane holds a pair, its first digit in the low byte.
    const __m128i pairs =
        _mm_or_si128(_mm_slli_epi16(_mm_and_si128(nibbles, _mm_set1_epi16(0x00FF)), 4),
                     _mm_srli_epi16(nibbles, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(pairs, pairs));
    return true;
}
#endif

// Fills bytes from the text pair by pair, so a bad pair leaves the bytes before it. A large
// project holds megabytes of these pairs: 8-bit text goes eight digits at a time while they are
// all sound, whole pairs take the short way, and the rest (a final lone digit, a missing or bad
// pair) goes through PairValue for its value or its message.
template <typename Unit>
void ParseHexUnits(const Unit* digits, qsizetype size, QAnyStringView text,
                   std::vector<std::uint8_t>& bytes) {
    const qsizetype whole = size / 2;
    size_t i = 0;
    if constexpr (sizeof(Unit) == 1) {
#ifdef KALMOR_HEX_SSE2
        while (i + 8 <= bytes.size() && static_cast<qsizetype>(i) + 8 <= whole &&
               SixteenDigits(digits + 2 * i, bytes.data() + i))
            i += 8;
#endif
        while (i + 4 <= bytes.size() && static_cast<qsizetype>(i) + 4 <= whole &&
               EightDigits(digits + 2 * i, bytes.data() + i))
            i += 4;
    }
    for (; i < bytes.size(); ++i) {
        const qsizetype pair = static_cast<qsizetype>(i);
        const int value = pair < whole ? WholePairValue(digits + 2 * pair) : -1;
        if (value >= 0) {
            bytes[i] = static_cast<std::uint8_t>(value);
            continue;
        }
        // Every unit before this pair is an ASCII digit, so the index is the same in UTF-16.
        const QString all = text.toString();
        bytes[i] = PairValue(QStringView(all).mid(2 * pair, 2));
    }
}

void ParseHexText(QAnyStringView text, std::vector<std::uint8_t>& bytes) {
    text.visit([&](auto view) {
        if constexpr (std::is_same_v<decltype(view), QStringView>)
            ParseHexUnits(view.utf16(), view.size(), text, bytes);
        else
            ParseHexUnits(view.data(), view.size(), text, bytes);
    });
}

}  // namespace

void TModuleMemory::SetSize(int size) {
    if (size < 0) throw ERangeError(kOutOfBounds);
    if (size == Size()) return;
    working_.assign(static_cast<size_t>(size), kErased);
    snapshot_.resize(static_cast<size_t>(size), 0x00);
}

void TModuleMemory::Clear() {
    std::fill(working_.begin(), working_.end(), kErased);
}

void TModuleMemory::Fill(int first, int last, std::uint8_t value) {
    if (first < 0 || last >= Size()) throw ERangeError(kOutOfBounds);
    for (int i = first; i <= last; ++i) working_[static_cast<size_t>(i)] = value;
}

void TModuleMemory::ThrowOutOfBounds() {
    throw ERangeError(kOutOfBounds);
}

void TModuleMemory::SetBytes(int index, std::uint8_t value) {
    CheckIndex(index);
    working_[static_cast<size_t>(index)] = value;
}

void TModuleMemory::SetBits(int index, bool on, std::uint8_t mask) {
    std::uint8_t value = static_cast<std::uint8_t>(Bytes(index) & ~mask);
    if (on) value |= mask;
    SetBytes(index, value);
}

QTime TModuleMemory::ReadTime(int hourIndex, int minuteIndex) const {
    int hour = Bytes(hourIndex);
    int minute = Bytes(minuteIndex);
    if (hour > 23) hour = 0;
    if (minute > 59) minute = 0;
    return QTime(hour, minute, 0);
}

void TModuleMemory::WriteTime(int hourIndex, int minuteIndex, const QTime& time) {
    const bool valid = time.isValid();
    SetBytes(hourIndex, static_cast<std::uint8_t>(valid ? time.hour() : 0));
    SetBytes(minuteIndex, static_cast<std::uint8_t>(valid ? time.minute() : 0));
}

void TModuleMemory::WriteText(const QString& text, int first, int offset, int last) {
    Fill(first, last, kErased);
    const QByteArray codes = text.toLatin1();
    const int count = std::min(static_cast<int>(codes.size()), last - first + 1);
    for (int i = 0; i < count; ++i) {
        const int code = static_cast<std::uint8_t>(codes[i]);
        SetBytes(first + i, static_cast<std::uint8_t>(code - offset));
    }
}

QString TModuleMemory::ReadText(int first, int last, int offset) const {
    // Measured first, then filled: a project load reads every name of every module.
    int end = first;
    while (end <= last && Bytes(end) != kErased) ++end;
    QString text(std::max(0, end - first), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (int i = first; i < end; ++i)
        *out++ = char16_t(static_cast<std::uint8_t>(Bytes(i) + offset));  // Latin-1
    return text;
}

bool TModuleMemory::IsChanged(int index) const {
    return working_[static_cast<size_t>(index)] != snapshot_[static_cast<size_t>(index)];
}

int TModuleMemory::ChangedCount() const {
    int count = 0;
    for (size_t i = 0; i < working_.size(); ++i) count += working_[i] != snapshot_[i] ? 1 : 0;
    return count;
}

void TModuleMemory::TakeSnapshot() {
    snapshot_ = working_;
}

std::uint8_t TModuleMemory::SnapshotByte(int index) const {
    CheckIndex(index);
    return snapshot_[static_cast<size_t>(index)];
}

void TModuleMemory::SetSnapshotByte(int index, std::uint8_t value) {
    CheckIndex(index);
    snapshot_[static_cast<size_t>(index)] = value;
}

QString TModuleMemory::Text() const {
    return HexText(working_);
}

void TModuleMemory::SetText(QAnyStringView value) {
    ParseHexText(value, working_);
}

QString TModuleMemory::SnapshotText() const {
    return HexText(snapshot_);
}

void TModuleMemory::SetSnapshotText(QAnyStringView value) {
    ParseHexText(value, snapshot_);
}

void TModuleMemory::LoadFromFile(const QString& fileName) {
    if (PathKind(fileName) == TPathKind::pkMissing) throw EFileNotFound();
    QFile file(fileName);
    const QString reason = OpenRegularFile(file);
    if (!reason.isEmpty()) throw EFileError(reason.toStdString());
    // One byte more than fits tells a too large file without trusting the reported size.
    const QByteArray bytes = file.read(static_cast<qint64>(Size()) + 1);
    if (bytes.size() > Size()) throw EOverflowError("Memory file is too large");
    if (file.error() != QFileDevice::NoError) throw EFileError(file.errorString().toStdString());
    // A short dump is no image of this module: its first bytes would mix with the old rest.
    if (bytes.size() < Size())
        throw EUnderflowError(QStringLiteral("Memory file is too small: %1 of %2 bytes")
                                  .arg(bytes.size())
                                  .arg(Size())
                                  .toStdString());
    std::copy(bytes.begin(), bytes.end(), working_.begin());
}

void TModuleMemory::SaveToFile(const QString& fileName) const {
    const QByteArray bytes(reinterpret_cast<const char*>(working_.data()), Size());
    const QString reason = WriteAtomically(fileName, bytes);
    if (!reason.isEmpty())
        throw EFileError(QStringLiteral("Could not save memory file \"%1\": %2")
                             .arg(fileName, reason)
                             .toStdString());
}

}  // namespace kalmor
