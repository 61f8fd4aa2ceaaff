#pragma once

#include <functional>

#include <QByteArray>
#include <QString>

#include "project/xml_writer.h"

namespace kalmor {

class TProject;

// The project as the text of its file: UTF-8, no XML declaration, every element on a line of its
// own indented by two blanks per level.
class TProjectWriter {
public:
    explicit TProjectWriter(const TProject& project);

    QByteArray Document() const { return xml_.Document(); }
    // Empty when the document is sound; otherwise why it is not (a text XML cannot hold).
    QString Fault() const { return fault_; }

private:
    void Write(const TProject& project);
    // owner names the text's owner in the fault, made only when there is one.
    void WriteText(const char* element, const QString& text, const std::function<QString()>& owner);
    void WriteModules(const TProject& project);

    TXmlWriter xml_;
    QString fault_;
};

}  // namespace kalmor
