#include <gtest/gtest.h>

#include <string>

#include <QJsonArray>
#include <QJsonDocument>

#include "cli/json_writer.h"

namespace kalmor::cli {
namespace {

std::string Written(const QString& text) {
    std::string out;
    TJsonWriter::AppendString(out, text);
    return out;
}

// Qt's writer, as the output was before and as scripts may compare it.
std::string QtWritten(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2).toStdString();
}

QString ReadBack(const std::string& json) {
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString("[" + json + "]"));
    return document.array().at(0).toString();
}

// DEL, the C1 controls and the bidirectional controls become escapes, wherever they stand, also
// in JSON that Qt wrote (settings); a JSON reader gets the same text back.
TEST(JsonWriterTest, EscapesInvisibleCharacters) {
    const struct {
        char16_t c;
        const char* escape;
    } cases[] = {
        {0x007F, "\\u007f"}, {0x0080, "\\u0080"}, {0x0085, "\\u0085"}, {0x009B, "\\u009b"},
        {0x009F, "\\u009f"}, {0x200E, "\\u200e"}, {0x200F, "\\u200f"}, {0x202A, "\\u202a"},
        {0x202B, "\\u202b"}, {0x202C, "\\u202c"}, {0x202D, "\\u202d"}, {0x202E, "\\u202e"},
        {0x2066, "\\u2066"}, {0x2067, "\\u2067"}, {0x2068, "\\u2068"}, {0x2069, "\\u2069"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.c));
        const QString text = QStringLiteral("a") + QChar(c.c) + QStringLiteral("b") + QChar(c.c);
        const std::string expected = std::string("\"a") + c.escape + "b" + c.escape + "\"";
        EXPECT_EQ(Written(text), expected);
        std::string fromQt;
        TJsonWriter::AppendJson(fromQt, QtWritten(text));
        EXPECT_EQ(fromQt, expected);
        EXPECT_EQ(ReadBack(expected), text);
    }
}

// Everything else is written byte for byte as Qt's writer does: printable ASCII, quotes and
// backslash, the controls below 0x20, the neighbours of the escaped ranges, other scripts, a
// character beyond the basic plane and a lone surrogate.
TEST(JsonWriterTest, KeepsEverythingElseAsQtWritesIt) {
    const QString cases[] = {
        QStringLiteral("plain text 123 ~"),
        QStringLiteral("\"quoted\" back\\slash /"),
        QStringLiteral("\t\n\r\b\f") + QChar(0x01) + QChar(0x1F),
        QString(QChar(0x00A0)) + QChar(0x00E9) + QChar(0x00FF),
        QString(QChar(0x200D)) + QChar(0x2010) + QChar(0x2029) + QChar(0x202F) + QChar(0x2065) +
            QChar(0x206A),
        QStringLiteral("\u20AC \u0416 \u05D0 \u4E2D \U0001F600"),
        QString(QChar(0xD800)) + QStringLiteral("x"),
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(Written(text), QtWritten(text));
        std::string fromQt;
        TJsonWriter::AppendJson(fromQt, QtWritten(text));
        EXPECT_EQ(fromQt, QtWritten(text));
    }
}

}  // namespace
}  // namespace kalmor::cli
