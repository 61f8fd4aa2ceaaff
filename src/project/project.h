#pragma once

#include <functional>
#include <memory>

#include <QSaveFile>
#include <QString>

#include "model/atomic_write.h"
#include "model/kalmor.h"
#include "project/customer.h"
#include "project/module_type_set.h"
#include "project/project_reader.h"

namespace kalmor {

class TProject;

using TProjectEvent = std::function<void(TProject* sender)>;

// What CreateNew did.
enum class TCreateResult {
    crCreated,     // the file was written and the project is open
    crFileExists,  // a file of that name exists and was left alone; nothing changed
    crFailed       // the folder could not be created; nothing changed
};

// The module types auto-detection reacts to at first.
TModuleTypeSet DefaultDetectTypes();

// A bus manager that also knows the installation's file and contact data. Detectors and windows
// keep pointers to it, so one object serves the whole run and opening or closing only swaps what
// it holds.
class TProject : public TKalmor {
public:
    TProject();

    bool IsOpen() const { return isOpen_; }
    QString FileName() const { return fileName_; }
    void SetFileName(const QString& fileName) { fileName_ = fileName; }
    QString Name() const { return name_; }
    void SetName(const QString& name);
    QString Comments() const { return comments_; }
    void SetComments(const QString& comments);
    // Both records are edited in place: their editors call SetModified(true).
    TCustomer& Customer() { return customer_; }
    const TCustomer& Customer() const { return customer_; }
    TCustomer& Installer() { return installer_; }
    const TCustomer& Installer() const { return installer_; }
    TModuleTypeSet DetectTypes() const { return detectTypes_; }
    void SetDetectTypes(TModuleTypeSet types);

    // Whether there are changes the file does not have yet. Cleared by Load, CreateNew and a
    // Save that succeeded; set by every change notification of the manager (modules added,
    // removed or changed, actions changed) and by the setters above when the value changes.
    // OnModifiedChanged follows every change of the flag.
    bool Modified() const { return modified_; }
    void SetModified(bool modified);
    TProjectEvent OnModifiedChanged;

    // Empties name, comments, the customer and the module list (the modules are freed). The
    // installer, DetectTypes, FileName and IsOpen stay. Modified when anything was there.
    void Clear();

    // Starts an empty project, keeping Name, in FileName, creating its folder if need be. An
    // existing file is replaced only when replaceExisting is set. Throws as Save does.
    TCreateResult CreateNew(bool replaceExisting = false);

    // False, with nothing changed, when FileName names no regular file: nothing, a folder, a pipe
    // or a device (RegularFileRefusal words the last ones). Otherwise reads the whole file
    // first and throws (EProjectFileError, EConvertError) with the project unchanged when it is
    // not a sound project file; then takes its contents, decodes every module (faults become
    // Errors lines), opens and fires OnOpen.
    bool Load();
    // Load's second half, for contents read beforehand with ReadProjectFile (a window reads the
    // new file before it closes the open project, so a file that fails leaves that one open):
    // takes them, decodes every module, opens and fires OnOpen. FileName is the caller's to set.
    void Take(TProjectData data);

    // Encodes every module (faults become Errors lines; the image then stays as it was) and
    // writes the file through a temporary one that replaces it only once complete. Throws
    // EFileError, with the previous file untouched, when the document or the write fails.
    // Changes neither IsOpen nor FileName and fires nothing.
    bool Save();

    // Marks the project closed and fires OnClose; the modules stay. True unless a handler
    // opened a project again.
    bool Close();

    TProjectEvent OnOpen;
    TProjectEvent OnClose;

    // Seam for tests: makes the file Save writes through; the default opener when empty.
    TSaveFileOpener OpenSaveFile;

protected:
    // The project leaves the Detected mark to the bus manager's own detection.
    void ModuleDetected(TModule* module, bool isNew) override;
    void ContentsChanged() override;

private:
    // Load and CreateNew put new contents in place: that is no edit of them.
    class TReplacing;

    void WriteFile(const QByteArray& document);

    int replacing_ = 0;
    bool modified_ = false;

    bool isOpen_ = false;
    QString fileName_;
    QString name_;
    QString comments_;
    TCustomer customer_;
    TCustomer installer_;
    TModuleTypeSet detectTypes_;
};

}  // namespace kalmor
