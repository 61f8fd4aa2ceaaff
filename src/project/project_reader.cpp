#include "project/project_reader.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QFile>

#include "bus/hex.h"
#include "model/errors.h"
#include "model/helpers.h"
#include "model/module_type.h"
#include "project/project_errors.h"
#include "project/xml_reader.h"

namespace kalmor {
namespace {

QString FailureText(const QString& fileName, const QString& reason) {
    return ProjectReadFailure(fileName, reason);
}

// The texts of an element's children as read, by element name; few enough to look up in turn.
struct TTexts {
    std::vector<std::pair<std::string, QByteArray>> items;

    const QByteArray* Find(std::string_view name) const {
        for (const auto& [element, text] : items) {
            if (element == name) return &text;
        }
        return nullptr;
    }
    QString Text(std::string_view name) const {
        const QByteArray* text = Find(name);
        return text != nullptr ? XmlText(std::string_view(text->data(), size_t(text->size())))
                               : QString();
    }
    QByteArray Bytes(std::string_view name) const {
        const QByteArray* text = Find(name);
        return text != nullptr ? *text : QByteArray();
    }
};

// The texts of the current element's children by name, the first of each name.
TTexts ReadTexts(TXmlReader& xml) {
    TTexts texts;
    while (xml.NextChild()) {
        std::string name(xml.Name());
        QByteArray text = xml.ElementText();
        if (!texts.Find(name)) texts.items.emplace_back(std::move(name), std::move(text));
    }
    return texts;
}

// A streaming reader over the document that keeps only what the format needs. Elements are
// looked up by name, the first of a name counts, and unknown elements are skipped.
class TProjectReader {
public:
    TProjectReader(const QByteArray& document, const QString& fileName)
        : fileName_(fileName), xml_(document, kMaxProjectElementDepth) {}

    TProjectData Read() {
        try {
            if (xml_.NextChild()) ReadRoot();  // the root, whatever its name
            xml_.Finish();
        } catch (const EXmlError& e) {
            Fail(e.Reason(), e.Offset());
        }
        // Some other program's XML would load as an empty project, and the next save would
        // replace it with one.
        if (!knownElement_)
            throw EProjectFileError(QStringLiteral("%1 is not a project file").arg(fileName_));
        return std::move(data_);
    }

private:
    QString Where(qsizetype offset) const {
        const auto [line, column] = xml_.Position(offset);
        return QStringLiteral(" (line %1, column %2)").arg(line).arg(column);
    }

    [[noreturn]] void Fail(const QString& reason, qsizetype offset) const {
        throw EProjectFileError(FailureText(fileName_, reason + Where(offset)));
    }

    void ReadRoot() {
        bool settings = false, customer = false, installer = false, modules = false;
        while (xml_.NextChild()) {
            const std::string_view name = xml_.Name();
            if (name == "Settings" && !settings) {
                settings = true;
                ReadSettings();
            } else if (name == "Customer" && !customer) {
                customer = true;
                ReadCustomer(data_.customer);
            } else if (name == "Installer" && !installer) {
                installer = true;
                ReadCustomer(data_.installer);
            } else if (name == "Modules" && !modules) {
                modules = true;
                ReadModules();
            } else {
                xml_.SkipElement();
                continue;
            }
            knownElement_ = true;
        }
    }

    void ReadSettings() {
        const TTexts texts = ReadTexts(xml_);
        data_.name = texts.Text("Name");
        data_.comments = texts.Text("Comments");
    }

    void ReadCustomer(TCustomer& customer) {
        const TTexts texts = ReadTexts(xml_);
        for (const TCustomerField& field : kCustomerFileFields)
            (customer.*field.set)(texts.Text(field.element));
    }

    void ReadModules() {
        while (xml_.NextChild()) {
            if (xml_.Name() == "Module")
                ReadModule();
            else
                xml_.SkipElement();
        }
    }

    void ReadModule() {
        const qsizetype position = xml_.Offset();
        const TModuleElement element = ReadModuleElement(xml_);
        const std::optional<TModuleType> type =
            ModuleTypeFromOrdinal(ModuleTypeFromName(element.type));
        if (!type) Fail(QStringLiteral("unknown module type \"%1\"").arg(element.type), position);
        std::unique_ptr<TModule> module = CreateModuleOfType(*type);
        if (!module) {
            Fail(QStringLiteral("module type \"%1\" is not supported")
                     .arg(ModuleTypeValueName(*type)),
                 position);
        }
        module->SetCaption(element.caption);
        module->SetAddress(element.Address());
        // The build sizes the image, so it comes before the image texts.
        module->SetBuild(element.Build(*type));
        module->SetSerial(element.Serial());
        SetImage(*module, element, position);
        data_.modules.push_back(std::move(module));
    }

    void SetImage(TModule& module, const TModuleElement& element, qsizetype position) const {
        const char* name = "Snapshot";
        try {
            module.Memory().SetSnapshotText(QUtf8StringView(element.snapshot));
            name = "Memory";
            module.Memory().SetText(QUtf8StringView(element.memory));
        } catch (const EConvertError& e) {
            const QString reason =
                QStringLiteral("%1 in the \"%2\" of module %3")
                    .arg(ErrorText(e), QLatin1String(name), Hex(module.Address(), 2));
            throw EConvertError(FailureText(fileName_, reason + Where(position)).toStdString());
        }
    }

    QString fileName_;
    TXmlReader xml_;
    TProjectData data_;
    bool knownElement_ = false;  // the root holds an element of the format
};

QByteArray ReadCapped(QFile& file, const QString& fileName) {
    // A device or a pipe reports no size: only the read in pieces below bounds it.
    const auto tooLarge = [&fileName] {
        return EProjectFileError(
            FailureText(fileName, QStringLiteral("the file is larger than 64 MiB")));
    };
    if (file.size() > kMaxProjectFileSize) throw tooLarge();
    // In chunks up to the limit: the size found first is only a hint for a file that changes.
    // The chunk buffer is reused; a fresh large buffer per chunk cost more than the parse of a
    // small file.
    QByteArray document;
    document.reserve(file.size());
    std::array<char, 64 * 1024> chunk;
    for (;;) {
        const qint64 count = file.read(chunk.data(), qint64(chunk.size()));
        if (count < 0 || file.error() != QFileDevice::NoError)
            throw EProjectFileError(FailureText(fileName, file.errorString()));
        if (count == 0) return document;
        document.append(chunk.data(), count);
        if (document.size() > kMaxProjectFileSize) throw tooLarge();
    }
}

}  // namespace

QString ProjectReadFailure(const QString& fileName, const QString& reason) {
    return QStringLiteral("Could not read project file \"%1\": %2").arg(fileName, reason);
}

QByteArray ReadProjectBytes(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EProjectFileError(FailureText(fileName, file.errorString()));
    return ReadCapped(file, fileName);
}

std::uint8_t TModuleElement::Address() const {
    return static_cast<std::uint8_t>(HexToIntDef(address, 0) & 0xFF);
}

int TModuleElement::Build(TModuleType type) const {
    return HexToIntDef(build, DefaultBuild(type));
}

int TModuleElement::Serial() const {
    return HexToIntDef(serial, 0);
}

TModuleElement ReadModuleElement(TXmlReader& xml) {
    const auto attribute = [&xml](const char* name) {
        return xml.Attribute(name).value_or(QString());
    };
    TModuleElement element{attribute("type"),
                           attribute("address"),
                           attribute("build"),
                           attribute("serial"),
                           {},
                           {},
                           {}};
    const TTexts texts = ReadTexts(xml);
    element.caption = texts.Text("Caption");
    element.memory = texts.Bytes("Memory");
    element.snapshot = texts.Bytes("Snapshot");
    return element;
}

TProjectData ReadProjectDocument(const QByteArray& document, const QString& fileName) {
    return TProjectReader(document, fileName).Read();
}

TProjectData ReadProjectFile(const QString& fileName) {
    return ReadProjectDocument(ReadProjectBytes(fileName), fileName);
}

}  // namespace kalmor
