/*
 * Turns a project file into TProjectData in three stages. ReadProjectBytes opens only regular
 * files and reads no more than kMaxProjectFileSize bytes. TElementsReader parses the XML and
 * extracts the texts, the contacts and the raw Module elements. TModulesBuilder then creates one
 * module object per element, sets its identity and fills its images. Every stage throws before a
 * project sees anything, and every message goes through ProjectReadFailure, so it names the file.
 * Image texts stay string_views into the parsed document, which the shared pointer in
 * TProjectElements keeps alive.
 */
#include "project/project_reader.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QFile>

#include "bus/hex.h"
#include "model/errors.h"
#include "model/helpers.h"
#include "model/module_type.h"
#include "model/regular_file.h"
#include "project/project_errors.h"
#include "project/xml_document.h"

namespace kalmor {
namespace {

QString FailureText(const QString& fileName, const QString& reason) {
    return ProjectReadFailure(fileName, reason);
}

// Reads what the format needs from a parsed document: elements are looked up by name, the first
// of a name counts, and unknown elements are skipped.
class TElementsReader {
public:
    TElementsReader(const QByteArray& document, const QString& fileName)
        : fileName_(fileName), xml_(Parse(document, fileName)) {}

    TProjectElements Read() {
        TProjectElements data;
        data.document = xml_;
        // The root's name is not checked; whether this is a project file depends only on the child
        // elements tested below.
        const pugi::xml_node root = xml_->Root();  // whatever its name
        const pugi::xml_node settings = FirstChildElement(root, "Settings");
        data.name = Text(settings, "Name");
        data.comments = Text(settings, "Comments");
        ReadCustomer(FirstChildElement(root, "Customer"), data.customer);
        ReadCustomer(FirstChildElement(root, "Installer"), data.installer);
        const pugi::xml_node modules = FirstChildElement(root, "Modules");
        for (pugi::xml_node module = modules.first_child(); module;
             module = module.next_sibling()) {
            // Only element nodes named Module count, in document order; text, comments and other
            // elements inside Modules are passed over.
            if (module.type() == pugi::node_element && std::string_view(module.name()) == "Module")
                data.modules.push_back(ReadModule(module));
        }
        // Some other program's XML would load as an empty project, and the next save would
        // replace it with one.
        if (!settings && !FirstChildElement(root, "Customer") &&
            !FirstChildElement(root, "Installer") && !modules)
            throw EProjectFileError(QStringLiteral("%1 is not a project file").arg(fileName_));
        return data;
    }

private:
    static std::shared_ptr<const TXmlDocument> Parse(const QByteArray& document,
                                                     const QString& fileName) {
        try {
            return std::make_shared<const TXmlDocument>(document, kMaxProjectElementDepth);
        } catch (const EXmlError& e) {
            // The parser's error becomes EProjectFileError, so callers handle one exception type,
            // and the parser's position is appended to the reason.
            throw EProjectFileError(FailureText(fileName, e.Reason() + e.Where()));
        }
    }

    QString Text(pugi::xml_node parent, std::string_view name) const {
        return XmlText(xml_->Text(FirstChildElement(parent, name)));
    }

    void ReadCustomer(pugi::xml_node element, TCustomer& customer) const {
        // Each field is set through a member pointer from kCustomerFileFields, the same table the
        // writer uses, so both sides agree on element names.
        for (const TCustomerField& field : kCustomerFileFields)
            (customer.*field.set)(Text(element, field.element));
    }

    TModuleElement ReadModule(pugi::xml_node module) const {
        // A missing attribute becomes an empty QString, which the TModuleElement accessors then
        // replace with their fallbacks.
        const auto attribute = [&](const char* name) {
            return xml_->Attribute(module, name).value_or(QString());
        };
        return {attribute("type"),
                attribute("address"),
                attribute("build"),
                attribute("serial"),
                Text(module, "Caption"),
                xml_->TextView(FirstChildElement(module, "Memory")),
                xml_->TextView(FirstChildElement(module, "Snapshot")),
                xml_.get(),
                xml_->Offset(module)};
    }

    QString fileName_;
    std::shared_ptr<const TXmlDocument> xml_;
};

// Modules of the classes the file names, with their identity and images; not yet decoded.
class TModulesBuilder {
public:
    explicit TModulesBuilder(const QString& fileName) : fileName_(fileName) {}

    std::unique_ptr<TModule> Build(const TModuleElement& element) const {
        const std::optional<TModuleType> type =
            ModuleTypeFromOrdinal(ModuleTypeFromName(element.type));
        // Fail never returns, so *type below is only reached when the optional holds a value.
        if (!type) Fail(QStringLiteral("unknown module type \"%1\"").arg(element.type), element);
        std::unique_ptr<TModule> module = CreateModuleOfType(*type);
        // The type is known, but no module class exists for it.
        if (!module) {
            Fail(QStringLiteral("module type \"%1\" is not supported")
                     .arg(ModuleTypeValueName(*type)),
                 element);
        }
        module->SetCaption(element.caption);
        module->SetAddress(element.Address());
        // The build sizes the image, so it comes before the image texts.
        module->SetBuild(element.Build(*type));
        module->SetSerial(element.Serial());
        SetImage(*module, element);
        return module;
    }

private:
    [[noreturn]] void Fail(const QString& reason, const TModuleElement& element) const {
        throw EProjectFileError(FailureText(fileName_, reason + element.Where()));
    }

    void SetImage(TModule& module, const TModuleElement& element) const {
        // name records which text was being applied, so the message says Snapshot or Memory; it
        // changes only after the snapshot text was accepted.
        const char* name = "Snapshot";
        try {
            module.Memory().SetSnapshotText(Utf8View(element.snapshot));
            name = "Memory";
            module.Memory().SetText(Utf8View(element.memory));
        } catch (const EConvertError& e) {
            const QString reason =
                QStringLiteral("%1 in the \"%2\" of module %3")
                    .arg(ErrorText(e), QLatin1String(name), Hex(module.Address(), 2));
            // The exception is rethrown as EConvertError, not EProjectFileError, so callers can
            // tell image faults from format faults.
            throw EConvertError(FailureText(fileName_, reason + element.Where()).toStdString());
        }
    }

    static QUtf8StringView Utf8View(std::string_view text) {
        // No copy is made: the view points into the document's buffer.
        return QUtf8StringView(text.data(), qsizetype(text.size()));
    }

    QString fileName_;
};

QByteArray ReadCapped(QFile& file, const QString& fileName) {
    // A device or a pipe reports no size: only the read in pieces below bounds it.
    const auto tooLarge = [&fileName] {
        return EProjectFileError(
            FailureText(fileName, QStringLiteral("the file is larger than 64 MiB")));
    };
    // For a regular file this rejects an oversized file before any bytes are read.
    if (file.size() > kMaxProjectFileSize) throw tooLarge();
    // In chunks up to the limit: the size found first is only a hint for a file that changes.
    // The chunk buffer is reused; a fresh large buffer per chunk cost more than the parse of a
    // small file.
    QByteArray document;
    document.reserve(file.size());
    std::array<char, 64 * 1024> chunk;
    for (;;) {
        const qint64 count = file.read(chunk.data(), qint64(chunk.size()));
        // read returns -1 on failure; the error state is checked as well, so a failure is never
        // mistaken for the end of the file.
        if (count < 0 || file.error() != QFileDevice::NoError)
            throw EProjectFileError(FailureText(fileName, file.errorString()));
        if (count == 0) return document;
        document.append(chunk.data(), count);
        // Checking after each append caps memory: with the 64 KiB chunk, at most 64 MiB + 64 KiB
        // is held before the throw.
        if (document.size() > kMaxProjectFileSize) throw tooLarge();
    }
}

}  // namespace

QString ProjectReadFailure(const QString& fileName, const QString& reason) {
    return QStringLiteral("Could not read project file \"%1\": %2").arg(fileName, reason);
}

QByteArray ReadProjectBytes(const QString& fileName) {
    QFile file(fileName);
    QString reason;
    try {
        reason = OpenRegularFile(file);
    } catch (const ENotRegularFile& e) {
        throw EProjectFileError(ErrorText(e));  // it names the file already
    }
    // An empty reason means the open succeeded.
    if (!reason.isEmpty()) throw EProjectFileError(FailureText(fileName, reason));
    return ReadCapped(file, fileName);
}

std::uint8_t TModuleElement::Address() const {
    // Unreadable text gives 0, and only the low 8 bits survive: a parsed value of 0x1A3 becomes
    // 0xA3.
    return static_cast<std::uint8_t>(HexToIntDef(address, 0) & 0xFF);
}

int TModuleElement::Build(TModuleType type) const {
    // The fallback depends on the type, which is why the type is passed in.
    return HexToIntDef(build, DefaultBuild(type));
}

int TModuleElement::Serial() const {
    return HexToIntDef(serial, 0);
}

QString TModuleElement::Where() const {
    const auto [line, column] =
        document != nullptr ? document->Position(offset) : std::pair<qint64, qint64>(0, 0);
    return QStringLiteral(" (line %1, column %2)").arg(line).arg(column);
}

TProjectElements ReadProjectElements(const QByteArray& document, const QString& fileName) {
    return TElementsReader(document, fileName).Read();
}

TProjectData ReadProjectDocument(const QByteArray& document, const QString& fileName) {
    // All elements are read and checked before any module is built. If a Build fails later, the
    // modules already built are freed along with the vector that owns them.
    TProjectElements elements = ReadProjectElements(document, fileName);
    TProjectData data{std::move(elements.name),
                      std::move(elements.comments),
                      std::move(elements.customer),
                      std::move(elements.installer),
                      {}};
    const TModulesBuilder builder(fileName);
    data.modules.reserve(elements.modules.size());
    for (const TModuleElement& element : elements.modules)
        data.modules.push_back(builder.Build(element));
    return data;
}

TProjectData ReadProjectFile(const QString& fileName) {
    // The file is read completely before parsing begins, so a read error never leaves a partial
    // document.
    return ReadProjectDocument(ReadProjectBytes(fileName), fileName);
}

}  // namespace kalmor
