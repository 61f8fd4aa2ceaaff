#include "project/project_reader.h"

#include <array>

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include "model/errors.h"
#include "model/helpers.h"
#include "model/module_type.h"
#include "project/project_errors.h"

namespace kalmor {
namespace {

// The format nests four levels; anything far deeper is not a project and would only cost memory.
constexpr int kMaxDepth = 32;

QString FailureText(const QString& fileName, const QString& reason) {
    return QStringLiteral("Could not read project file \"%1\": %2").arg(fileName, reason);
}

struct TPosition {
    qint64 line = 0;
    qint64 column = 0;
    QString Text() const { return QStringLiteral(" (line %1, column %2)").arg(line).arg(column); }
};

// A streaming reader over the document that keeps only what the format needs. Elements are
// looked up by name, the first of a name counts, and unknown elements are skipped.
class TProjectReader {
public:
    TProjectReader(const QByteArray& document, const QString& fileName)
        : xml_(document), fileName_(fileName) {}

    TProjectData Read() {
        while (Next() != QXmlStreamReader::EndDocument) {
            if (xml_.isStartElement()) ReadRoot();
        }
        return std::move(data_);
    }

private:
    [[noreturn]] void Fail(const QString& reason) const {
        throw EProjectFileError(FailureText(fileName_, reason + Here().Text()));
    }

    TPosition Here() const { return {xml_.lineNumber(), xml_.columnNumber()}; }

    // The next token, with the checks every token gets.
    QXmlStreamReader::TokenType Next() {
        const QXmlStreamReader::TokenType token = xml_.readNext();
        switch (token) {
            case QXmlStreamReader::Invalid:
                Fail(xml_.errorString());
            case QXmlStreamReader::DTD:
                // The format never has one, and entity declarations are a way to blow up memory.
                Fail(QStringLiteral("a document type declaration is not allowed"));
            case QXmlStreamReader::StartElement:
                if (++depth_ > kMaxDepth) Fail(QStringLiteral("elements are nested too deeply"));
                break;
            case QXmlStreamReader::EndElement:
                --depth_;
                break;
            default:
                break;
        }
        return token;
    }

    // Inside an element: moves to its next child element (true) or to its end (false).
    bool NextChild() {
        for (;;) {
            const QXmlStreamReader::TokenType token = Next();
            if (token == QXmlStreamReader::StartElement) return true;
            if (token == QXmlStreamReader::EndElement) return false;
        }
    }

    void Skip() {
        while (NextChild()) Skip();
    }

    // The character data of the current element itself; child elements are skipped.
    QString ReadText() {
        QString text;
        for (;;) {
            const QXmlStreamReader::TokenType token = Next();
            if (token == QXmlStreamReader::Characters) text += xml_.text();
            if (token == QXmlStreamReader::StartElement) Skip();
            if (token == QXmlStreamReader::EndElement) return text;
        }
    }

    // The texts of the current element's children by name, the first of each name.
    QHash<QString, QString> ReadTexts() {
        QHash<QString, QString> texts;
        while (NextChild()) {
            const QString name = xml_.name().toString();
            const QString text = ReadText();
            if (!texts.contains(name)) texts.insert(name, text);
        }
        return texts;
    }

    void ReadRoot() {
        bool settings = false, customer = false, installer = false, modules = false;
        while (NextChild()) {
            const QStringView name = xml_.name();
            if (name == u"Settings" && !settings) {
                settings = true;
                ReadSettings();
            } else if (name == u"Customer" && !customer) {
                customer = true;
                ReadCustomer(data_.customer);
            } else if (name == u"Installer" && !installer) {
                installer = true;
                ReadCustomer(data_.installer);
            } else if (name == u"Modules" && !modules) {
                modules = true;
                ReadModules();
            } else {
                Skip();
            }
        }
    }

    void ReadSettings() {
        const QHash<QString, QString> texts = ReadTexts();
        data_.name = texts.value(QStringLiteral("Name"));
        data_.comments = texts.value(QStringLiteral("Comments"));
    }

    void ReadCustomer(TCustomer& customer) {
        const QHash<QString, QString> texts = ReadTexts();
        for (const TCustomerField& field : kCustomerFileFields)
            (customer.*field.set)(texts.value(QLatin1String(field.element)));
    }

    void ReadModules() {
        while (NextChild()) {
            if (xml_.name() == u"Module")
                ReadModule();
            else
                Skip();
        }
    }

    void ReadModule() {
        const TPosition position = Here();
        const QXmlStreamAttributes attributes = xml_.attributes();
        const QString typeText = attributes.value(QLatin1String("type")).toString();
        const std::optional<TModuleType> type = ModuleTypeFromOrdinal(ModuleTypeFromName(typeText));
        if (!type) Fail(QStringLiteral("unknown module type \"%1\"").arg(typeText));
        std::unique_ptr<TModule> module = CreateModuleOfType(*type);
        if (!module) {
            Fail(QStringLiteral("module type \"%1\" is not supported")
                     .arg(ModuleTypeValueName(*type)));
        }
        const QHash<QString, QString> texts = ReadTexts();
        module->SetCaption(texts.value(QStringLiteral("Caption")));
        module->SetAddress(
            static_cast<std::uint8_t>(HexToIntDef(Attribute(attributes, "address"), 0) & 0xFF));
        // The build sizes the image, so it comes before the image texts.
        module->SetBuild(HexToIntDef(Attribute(attributes, "build"), DefaultBuild(*type)));
        module->SetSerial(HexToIntDef(Attribute(attributes, "serial"), 0));
        SetImage(*module, texts, position);
        data_.modules.push_back(std::move(module));
    }

    static QString Attribute(const QXmlStreamAttributes& attributes, const char* name) {
        return attributes.value(QLatin1String(name)).toString();
    }

    void SetImage(TModule& module, const QHash<QString, QString>& texts,
                  const TPosition& position) const {
        const char* element = "Snapshot";
        try {
            module.Memory().SetSnapshotText(texts.value(QStringLiteral("Snapshot")));
            element = "Memory";
            module.Memory().SetText(texts.value(QStringLiteral("Memory")));
        } catch (const EConvertError& e) {
            const QString reason = QStringLiteral("%1 in the \"%2\" of module %3")
                                       .arg(ErrorText(e), QLatin1String(element),
                                            QStringLiteral("%1")
                                                .arg(module.Address(), 2, 16, QLatin1Char('0'))
                                                .toUpper());
            throw EConvertError(FailureText(fileName_, reason + position.Text()).toStdString());
        }
    }

    QXmlStreamReader xml_;
    QString fileName_;
    int depth_ = 0;
    TProjectData data_;
};

QByteArray ReadCapped(QFile& file, const QString& fileName) {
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

TProjectData ReadProjectDocument(const QByteArray& document, const QString& fileName) {
    return TProjectReader(document, fileName).Read();
}

TProjectData ReadProjectFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EProjectFileError(FailureText(fileName, file.errorString()));
    return ReadProjectDocument(ReadCapped(file, fileName), fileName);
}

}  // namespace kalmor
