#pragma once

#include <algorithm>

#include <QSaveFile>

namespace kalmor::test {

// A save file that fails after its first 16 bytes, as a full disk would.
class TFailingSaveFile : public QSaveFile {
public:
    using QSaveFile::QSaveFile;
    qint64 writeData(const char* data, qint64 length) override {
        const qint64 room = 16 - written_;
        if (room <= 0) return -1;
        const qint64 done = QSaveFile::writeData(data, std::min(length, room));
        if (done > 0) written_ += done;
        return done;
    }

private:
    qint64 written_ = 0;
};

}  // namespace kalmor::test
