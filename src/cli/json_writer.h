#pragma once

#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QTextStream>

namespace kalmor::cli {

// Writes compact JSON straight to a text stream, byte for byte as QJsonDocument::toJson(Compact)
// writes the same values, without building the document first: for a large project the values
// cost more than the output. Keys are written as given, so an object's keys must come in sorted
// order, as QJsonObject keeps them.
class TJsonWriter {
public:
    explicit TJsonWriter(QTextStream& out) : out_(out) {}
    ~TJsonWriter() { Flush(); }
    TJsonWriter(const TJsonWriter&) = delete;
    TJsonWriter& operator=(const TJsonWriter&) = delete;

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The next member's key; its value follows.
    void Key(const char* key);

    void String(const QString& text);
    void Int(qint64 value);
    void Bool(bool value);
    // A value already written as compact JSON.
    void Json(const QByteArray& json);

    // Hands what is written so far to the stream (also done in pieces on the way and at the end).
    void Flush();

private:
    void Separate();
    void Escape(const QString& text);
    void Wrote();

    QTextStream& out_;
    std::vector<bool> first_;  // per open object or array: no member written yet
    bool afterKey_ = false;
    // The output as UTF-8 until a piece is full: a text stream takes one large piece far faster
    // than many small ones.
    std::string buffer_;
};

}  // namespace kalmor::cli
