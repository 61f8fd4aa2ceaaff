#pragma once

#include <string>
#include <string_view>

#include <QByteArray>
#include <QString>
#include <QTextStream>

#include "cli/utf8_output.h"

namespace kalmor::cli {

// Writes compact JSON straight to a text stream, byte for byte as QJsonDocument::toJson(Compact)
// writes the same values, without building the document first: for a large project the values
// cost more than the output. Only DEL, the C1 controls and the bidirectional controls differ:
// Qt writes them raw, which lets a name from a crafted file hide or reorder what a terminal or an
// editor shows; here they are \uXXXX escapes. Keys are written as given, so an object's keys
// must come in sorted order, as QJsonObject keeps them.
class TJsonWriter {
public:
    explicit TJsonWriter(QTextStream& out) : output_(out), buffer_(output_.Bytes()) {}
    TJsonWriter(const TJsonWriter&) = delete;
    TJsonWriter& operator=(const TJsonWriter&) = delete;

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The next member's key; its value follows.
    void Key(std::string_view key);
    void Key(const char* key) { Key(std::string_view(key)); }
    void Key(const QString& key);

    void String(const QString& text);
    // Text known to need no escape (hex, references).
    void PlainString(std::string_view text);
    void Int(qint64 value);
    void Bool(bool value);
    // A value already written as compact JSON (by Qt's writer, say); its strings get the escapes
    // above.
    void Json(std::string_view json);
    void Json(const QByteArray& json) { Json(std::string_view(json.constData(), json.size())); }

    // For a value the caller writes whole as compact JSON into the bytes returned, with
    // AppendString below and AppendNumber: a large array of small objects is written faster
    // than member by member.
    std::string& RawValue() {
        Separate();
        comma_ = true;
        return buffer_;
    }

    // text as a JSON string (quotes and escapes), appended to out.
    static void AppendString(std::string& out, const QString& text);
    // Compact JSON appended to out with the escapes above in its strings.
    static void AppendJson(std::string& out, std::string_view json);

    // Hands what is written so far to the stream (also done in pieces on the way and at the end).
    void Flush() { output_.Flush(); }

private:
    // A comma when a value or member came before at this level.
    void Separate() {
        if (comma_) buffer_ += ',';
    }
    void Wrote() { output_.Wrote(); }

    TUtf8Output output_;
    std::string& buffer_;  // the output's bytes
    // Whether the next value or member follows another one: false behind an opening bracket and
    // behind a key.
    bool comma_ = false;
};

}  // namespace kalmor::cli
