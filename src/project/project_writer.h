#pragma once

#include <QByteArray>
#include <QString>

class QXmlStreamWriter;

namespace kalmor {

class TProject;

// The project as the text of its file: UTF-8, no XML declaration, every element on a line of its
// own indented by two blanks per level.
class TProjectWriter {
public:
    explicit TProjectWriter(const TProject& project);

    QByteArray Document() const { return document_; }
    // Empty when the document is sound; otherwise why it is not (a text XML cannot hold).
    QString Fault() const { return fault_; }

private:
    void Write(const TProject& project);
    void WriteText(const char* element, const QString& text, const QString& owner);
    void WriteModules(const TProject& project);

    QXmlStreamWriter* xml_ = nullptr;
    QByteArray document_;
    QString fault_;
};

}  // namespace kalmor
