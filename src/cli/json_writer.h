#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QTextStream>

#include "cli/utf8_output.h"

namespace kalmor::cli {

// Writes compact JSON straight to a text stream, byte for byte as QJsonDocument::toJson(Compact)
// writes the same values, without building the document first: for a large project the values
// cost more than the output. Keys are written as given, so an object's keys must come in sorted
// order, as QJsonObject keeps them.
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
    void Key(const char* key);
    void Key(const QString& key);

    void String(const QString& text);
    // Text known to need no escape (hex, references).
    void PlainString(std::string_view text);
    void Int(qint64 value);
    void Bool(bool value);
    // A value already written as compact JSON.
    void Json(const QByteArray& json);

    // Hands what is written so far to the stream (also done in pieces on the way and at the end).
    void Flush() { output_.Flush(); }

private:
    void Separate();
    void Escape(const QString& text);
    void Wrote() { output_.Wrote(); }

    TUtf8Output output_;
    std::string& buffer_;      // the output's bytes
    std::vector<bool> first_;  // per open object or array: no member written yet
    bool afterKey_ = false;
};

}  // namespace kalmor::cli
