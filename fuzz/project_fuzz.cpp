// Loads arbitrary bytes as a project file with the real module classes. A project that loads is
// saved and loaded again: the second load must give the texts, modules and images the save
// wrote, and saving that project once more must write the same file (a project that nobody
// edits does not drift from save to save). Before that, the program's XML reading is held
// against Qt's stream reader: a document it accepts, Qt's must accept with the same elements,
// attributes and texts.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "model/errors.h"
#include "model/module.h"
#include "project/project.h"
#include "project/project_errors.h"
#include "support/xml_lines.h"

using kalmor::EConvertError;
using kalmor::EProjectFileError;
using kalmor::TModule;
using kalmor::TModuleType;
using kalmor::TProject;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

struct ModuleFacts {
    TModuleType type;
    int address;
    int build;
    int serial;
    QString caption;
    QString memory;
    QString snapshot;
    bool operator==(const ModuleFacts&) const = default;
};

struct ProjectFacts {
    QString name;
    QString comments;
    kalmor::TCustomer customer;
    kalmor::TCustomer installer;
    std::vector<ModuleFacts> modules;
    bool operator==(const ProjectFacts&) const = default;
};

ProjectFacts FactsOf(const TProject& project) {
    ProjectFacts facts{
        project.Name(), project.Comments(), project.Customer(), project.Installer(), {}};
    for (const TModule* m : project.Modules()) {
        facts.modules.push_back({m->TypeId(), m->Address(), m->Build(), m->Serial(), m->Caption(),
                                 m->Memory().Text(), m->Memory().SnapshotText()});
    }
    return facts;
}

// Qt's lines in the form of test::DocumentLines (names as written, no namespace processing),
// or nullopt when it refuses the document.
std::optional<QString> QtReaderLines(const QByteArray& document) {
    QXmlStreamReader xml(document);
    xml.setNamespaceProcessing(false);
    kalmor::test::TXmlLines lines;
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
            case QXmlStreamReader::StartElement:
                ++depth;
                lines.Start(xml.qualifiedName().toString());
                for (const QXmlStreamAttribute& attribute : xml.attributes())
                    lines.Attribute(attribute.qualifiedName().toString(),
                                    attribute.value().toString());
                break;
            case QXmlStreamReader::Characters:
                if (depth > 0) lines.Text(xml.text().toString());
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                lines.End(xml.qualifiedName().toString());
                break;
            default:
                break;
        }
    }
    if (xml.hasError()) return std::nullopt;
    return lines.Lines();
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    Check(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// In memory where there is such a folder: every save ends with a sync to disk.
QString TemporaryFolder() {
    const QString shared = QStringLiteral("/dev/shm");
    return QDir(shared).exists() ? shared : QDir::tempPath();
}

struct Files {
    QTemporaryDir dir{TemporaryFolder() + QStringLiteral("/project_fuzz-XXXXXX")};
    QString input = dir.filePath(QStringLiteral("input.kdp"));
    QString saved = dir.filePath(QStringLiteral("saved.kdp"));
    QString again = dir.filePath(QStringLiteral("again.kdp"));
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Qt's sockets and timers inside the bus manager want an application object.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static Files files;
    const QByteArray document(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<QString> read = kalmor::test::DocumentLines(document))
        Check(QtReaderLines(document) == read);
    {
        QFile input(files.input);
        Check(input.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Check(input.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    TProject project;
    project.SetFileName(files.input);
    try {
        Check(project.Load());
    } catch (const EProjectFileError&) {
        return 0;  // refused: not a project file
    } catch (const EConvertError&) {
        return 0;  // refused: image text that does not fill an image
    }
    project.SetFileName(files.saved);
    Check(project.Save());
    const ProjectFacts saved = FactsOf(project);

    TProject reloaded;
    reloaded.SetFileName(files.saved);
    Check(reloaded.Load());
    Check(FactsOf(reloaded) == saved);

    reloaded.SetFileName(files.again);
    Check(reloaded.Save());
    Check(ReadAll(files.again) == ReadAll(files.saved));
    return 0;
}
