#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QString>

#include "model/module.h"
#include "project/customer.h"

namespace kalmor {

// Everything a project file holds, read completely before any of it reaches a project, so a
// file that fails half-way leaves nothing behind.
struct TProjectData {
    QString name;
    QString comments;
    TCustomer customer;
    TCustomer installer;
    // In document order, not yet members of a manager and not yet decoded.
    std::vector<std::unique_ptr<TModule>> modules;
};

class TXmlDocument;

// One "Module" element as the file holds it, for the loader and for the simulator (which also
// serves types without a module class): the texts of its attributes and of its children, the
// first child of a name counting; what is missing reads as empty text.
struct TModuleElement {
    QString type;
    QString address;
    QString build;
    QString serial;
    QString caption;
    // Image texts as UTF-8, viewed in the document that TProjectElements keeps.
    std::string_view memory;
    std::string_view snapshot;
    // Where the element starts, placed in the document only when a message needs it.
    const TXmlDocument* document = nullptr;
    qsizetype offset = 0;

    // Damaged text falls back (address 00, the type's default build, serial 0) rather than
    // throwing, so one bad attribute does not cost the whole file. Addresses keep their low byte.
    std::uint8_t Address() const;
    int Build(TModuleType type) const;
    int Serial() const;
    // " (line L, column C)".
    QString Where() const;
};

// The texts of a project document, with the "Module" elements in document order.
struct TProjectElements {
    std::shared_ptr<const TXmlDocument> document;  // what the image texts are viewed in
    QString name;
    QString comments;
    TCustomer customer;
    TCustomer installer;
    std::vector<TModuleElement> modules;
};

// A project file is user input: nothing larger is read.
inline constexpr qint64 kMaxProjectFileSize = 64 * 1024 * 1024;
// The format nests four levels; anything far deeper is not a project and would only cost memory.
inline constexpr int kMaxProjectElementDepth = 32;

// "Could not read project file "F": reason", the form of every message of the readers below.
QString ProjectReadFailure(const QString& fileName, const QString& reason);

// The whole file, for any reader of the format: EProjectFileError (ProjectReadFailure) when it
// cannot be read or holds more than kMaxProjectFileSize bytes, found out without reading more
// than that; EProjectFileError with RegularFileRefusal's text, before anything is opened, for a
// path that is no regular file (a pipe without a writer would never let the open return, and a
// device such as /dev/zero never ends).
QByteArray ReadProjectBytes(const QString& fileName);

// Every refusal of the format that does not depend on the module classes: EProjectFileError
// (ProjectReadFailure) for a document that is not well-formed XML, carries a document type
// declaration, nests elements absurdly deep, or has no element of the format under its root
// ("F is not a project file"). Shared by the loader and the simulator, so both refuse the same.
TProjectElements ReadProjectElements(const QByteArray& document, const QString& fileName);

// Reads the project file. Throws EProjectFileError for a file that cannot be read, is too large,
// is not well-formed XML, has no element of the format under its root ("F is not a project
// file"), carries a document type declaration, nests elements absurdly deep or
// names a module type without a module class, and EConvertError for image text that does not
// fill a module's image; every message names the file (and, where it applies, line and column).
TProjectData ReadProjectFile(const QString& fileName);

// The same for a document already in memory; fileName only names it in messages.
TProjectData ReadProjectDocument(const QByteArray& document, const QString& fileName);

}  // namespace kalmor
