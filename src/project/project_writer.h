#pragma once

#include <functional>

#include <QByteArray>
#include <QString>

#include "project/xml_writer.h"

namespace kalmor {

class TProject;

// Renders the project as file text: UTF-8 without a declaration, one element per line, two
// blanks of indent a level.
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
