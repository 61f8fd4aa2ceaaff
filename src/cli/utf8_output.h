#pragma once

#include <concepts>
#include <string>
#include <string_view>

#include <QString>
#include <QTextStream>

namespace kalmor::cli {

// Appends text as UTF-8.
void AppendUtf8(std::string& bytes, QStringView text);
// Appends a number's decimal digits.
void AppendNumber(std::string& bytes, long long number);

// Output gathered as UTF-8 and handed to a text stream's device in large pieces. A text stream
// converts every piece written to it on its own, which for a large project costs several times
// what making the output does.
class TUtf8Output {
public:
    explicit TUtf8Output(QTextStream& out) : out_(out) {}
    ~TUtf8Output() { Flush(); }
    TUtf8Output(const TUtf8Output&) = delete;
    TUtf8Output& operator=(const TUtf8Output&) = delete;

    TUtf8Output& operator<<(std::string_view text) {
        bytes_.append(text);
        return *this;
    }
    TUtf8Output& operator<<(const char* text) { return *this << std::string_view(text); }
    TUtf8Output& operator<<(char c) {
        bytes_ += c;
        return *this;
    }
    TUtf8Output& operator<<(const QString& text);
    TUtf8Output& operator<<(std::integral auto number) {
        AppendNumber(bytes_, static_cast<long long>(number));
        return *this;
    }

    // For writers that append on their own.
    std::string& Bytes() { return bytes_; }
    // Passes the output on once a piece is full; call only between two characters.
    void Wrote() {
        if (bytes_.size() >= kPiece) Flush();
    }
    // Passes everything on to the stream: in order with what was written to it before.
    void Flush();

private:
    static constexpr std::size_t kPiece = 64 * 1024;

    QTextStream& out_;
    std::string bytes_;
};

}  // namespace kalmor::cli
