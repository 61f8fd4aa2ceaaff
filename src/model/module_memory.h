#pragma once

#include <cstdint>
#include <vector>

#include <QAnyStringView>
#include <QString>
#include <QTime>

namespace kalmor {

// Two copies of a module's configuration memory: the one being edited and the last one known to
// be in the module, so a write can send only what differs. They are resized together, so an
// index valid in one is valid in the other. Bytes() and the setters work on the edited copy.
class TModuleMemory {
public:
    static constexpr std::uint8_t kErased = 0xFF;

    int Size() const { return static_cast<int>(working_.size()); }
    // Resizes both images (the snapshot keeps its leading bytes, new ones are 00) and erases the
    // whole working image; the same size changes nothing.
    void SetSize(int size);

    // Erases the working image; the snapshot stays.
    void Clear();
    // Sets working bytes first..last; throws ERangeError and changes nothing when out of bounds.
    void Fill(int first, int last, std::uint8_t value);

    // Throw ERangeError("Memory index out of bounds") outside 0..Size-1. Inline: decoders read
    // images byte by byte.
    std::uint8_t Bytes(int index) const {
        CheckIndex(index);
        return working_[static_cast<size_t>(index)];
    }
    void SetBytes(int index, std::uint8_t value);
    // Clears the bits of mask and sets them again when on.
    void SetBits(int index, bool on, std::uint8_t mask);

    // Erased or garbled memory must not yield an invalid QTime, so each field out of range
    // reads as 0.
    QTime ReadTime(int hourIndex, int minuteIndex) const;
    // An invalid time is stored as 00:00.
    void WriteTime(int hourIndex, int minuteIndex, const QTime& time);

    // Erases first..last, then stores the text's Latin-1 codes minus offset (characters outside
    // Latin-1 become '?'), at most last - first + 1 of them; a full field has no terminator.
    void WriteText(const QString& text, int first, int offset, int last);
    // The characters of bytes first..last plus offset, up to the first 0xFF byte.
    QString ReadText(int first, int last, int offset = 0) const;

    // Whether working and snapshot byte differ; the caller keeps index within the image.
    bool IsChanged(int index) const;
    int ChangedCount() const;
    void TakeSnapshot();
    // One snapshot byte, for a transfer that confirms bytes one by one; bounds as Bytes.
    std::uint8_t SnapshotByte(int index) const;
    void SetSnapshotByte(int index, std::uint8_t value);

    // Two upper-case hex digits per byte, byte 0 first.
    QString Text() const;
    // Reads one digit pair per byte (either case, surplus ignored); a pair that is not hex or is
    // missing throws EConvertError with the bytes before it already stored. A final lone digit
    // counts as a pair.
    void SetText(QAnyStringView value);
    QString SnapshotText() const;
    void SetSnapshotText(QAnyStringView value);

    // Copies a dump file into the working image. Throws EFileNotFound for a missing file,
    // EOverflowError("Memory file is too large") for one longer than the image,
    // EUnderflowError("Memory file is too small: N of M bytes") for a shorter one,
    // ENotRegularFile (an EFileError) for a folder, a pipe or a device, EFileError when the file
    // cannot be read; the image is unchanged then.
    void LoadFromFile(const QString& fileName);
    // Writes the working image as the whole file, replacing it only once complete; throws
    // EFileError naming the file and the reason on failure (the old file stays).
    void SaveToFile(const QString& fileName) const;

    const std::vector<std::uint8_t>& Working() const { return working_; }
    const std::vector<std::uint8_t>& Snapshot() const { return snapshot_; }

private:
    void CheckIndex(int index) const {
        if (index < 0 || index >= Size()) ThrowOutOfBounds();
    }
    [[noreturn]] static void ThrowOutOfBounds();

    std::vector<std::uint8_t> working_;
    std::vector<std::uint8_t> snapshot_;
};

}  // namespace kalmor
