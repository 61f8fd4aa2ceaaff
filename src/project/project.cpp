/*
 * Runs a project's file life cycle on top of the bus manager: creating, loading, saving and
 * closing, plus the Modified flag for unsaved edits. The setters and the manager's change
 * notifications all reach ContentsChanged, which sets Modified unless a TReplacing guard is alive.
 * CreateNew and Take wrap their bulk replacement in such a guard, so installing new contents does
 * not count as an edit, and they clear the flag themselves. Save encodes the modules, builds the
 * document with TProjectWriter and writes it through WriteAtomically. Opening and closing only
 * change isOpen_ and fire events.
 */
#include "project/project.h"

#include <QDir>
#include <QFileInfo>

#include "model/atomic_write.h"
#include "model/errors.h"
#include "model/module.h"
#include "model/regular_file.h"
#include "project/project_reader.h"
#include "project/project_writer.h"

namespace kalmor {
namespace {

QString SaveFailure(const QString& fileName, const QString& reason) {
    return QStringLiteral("Could not save project file \"%1\": %2").arg(fileName, reason);
}

}  // namespace

TModuleTypeSet DefaultDetectTypes() {
    using T = TModuleType;
    return {T::KXBTN8, T::KXREL1, T::KXSHT1, T::KXCON6, T::KXDIM1, T::KXREL4, T::KXSHT2, T::KXRCV8,
            T::KXTPN4, T::KXTMP1, T::KXCLM1, T::KXLDM1, T::KXVRL4, T::KXPRL4, T::KXAOU4, T::KXUNV1};
}

// A counter rather than a flag, so guards can nest: ContentsChanged only counts edits again once
// the outermost guard is gone, also when an exception leaves its scope.
class TProject::TReplacing {
public:
    explicit TReplacing(TProject& project) : project_(project) { ++project_.replacing_; }
    ~TReplacing() { --project_.replacing_; }
    TReplacing(const TReplacing&) = delete;
    TReplacing& operator=(const TReplacing&) = delete;

private:
    TProject& project_;
};

TProject::TProject() : detectTypes_(DefaultDetectTypes()) {}

void TProject::ModuleDetected(TModule*, bool) {}

void TProject::ContentsChanged() {
    if (replacing_ == 0) SetModified(true);
}

void TProject::SetModified(bool modified) {
    // An equal value fires nothing, so OnModifiedChanged only sees real transitions.
    if (modified == modified_) return;
    modified_ = modified;
    if (OnModifiedChanged) OnModifiedChanged(this);
}

void TProject::SetName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    ContentsChanged();
}

void TProject::SetComments(const QString& comments) {
    if (comments == comments_) return;
    comments_ = comments;
    ContentsChanged();
}

void TProject::SetDetectTypes(TModuleTypeSet types) {
    if (types == detectTypes_) return;
    detectTypes_ = types;
    ContentsChanged();
}

void TProject::Clear() {
    // This is checked before clearing, because afterwards nothing shows whether there was anything
    // to clear; clearing an already empty project leaves it unmodified.
    const bool texts = !name_.isEmpty() || !comments_.isEmpty() || customer_ != TCustomer();
    name_.clear();
    comments_.clear();
    customer_.Clear();
    if (texts) ContentsChanged();
    Modules().Clear();  // each module reports its removal
}

TCreateResult TProject::CreateNew(bool replaceExisting) {
    const QFileInfo info(fileName_);
    // The caller asks before a file is replaced; nothing here replaces one silently.
    if (info.exists() && !replaceExisting) return TCreateResult::crFileExists;
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(info.absolutePath())) return TCreateResult::crFailed;
    // The name is restored inside the guard, so neither the Clear nor the restore marks the
    // project modified.
    const QString name = name_;
    {
        const TReplacing replacing(*this);
        Clear();
        name_ = name;
    }
    try {
        // Save either returns true or throws.
        isOpen_ = Save();
    } catch (...) {
        SetModified(true);  // emptied, and the file does not say so
        throw;
    }
    if (isOpen_ && OnOpen) OnOpen(this);
    return isOpen_ ? TCreateResult::crCreated : TCreateResult::crFailed;
}

bool TProject::Load() {
    if (PathKind(fileName_) != TPathKind::pkRegularFile) return false;
    Take(ReadProjectFile(fileName_));
    return true;
}

void TProject::Take(TProjectData data) {
    {
        const TReplacing replacing(*this);
        name_ = data.name;
        comments_ = data.comments;
        customer_ = data.customer;
        installer_ = data.installer;
        Modules().Clear();
        for (std::unique_ptr<TModule>& module : data.modules) Modules().Add(std::move(module));
        // Decoded once all are members: actions refer to channels of other modules. By
        // position, on the live list: a listener may take modules out meanwhile.
        for (int i = 0; i < Modules().Count(); ++i) Modules().Items(i)->DecodeMemory();
    }
    // This runs after the guard ends. The replacement set nothing, but an edit made before Load
    // may have left the flag set.
    SetModified(false);
    isOpen_ = true;
    if (OnOpen) OnOpen(this);
}

bool TProject::Save() {
    // Encoding first puts each module's current state into its image, so the writer reads
    // up-to-date bytes.
    for (TModule* module : Modules()) module->EncodeMemory();
    const TProjectWriter writer(*this);
    // The writer records the first text it cannot store instead of throwing. It is checked before
    // anything is written, so the old file stays as it was.
    if (!writer.Fault().isEmpty())
        throw EFileError(SaveFailure(fileName_, writer.Fault()).toStdString());
    WriteFile(writer.Document());
    // This is reached only after WriteFile returned without throwing.
    SetModified(false);
    return true;
}

void TProject::WriteFile(const QByteArray& document) {
    const QString reason = WriteAtomically(fileName_, document, OpenSaveFile);
    if (!reason.isEmpty()) throw EFileError(SaveFailure(fileName_, reason).toStdString());
}

bool TProject::Close() {
    isOpen_ = false;
    if (OnClose) OnClose(this);
    // A handler of OnClose may open a project again, so the result is read back instead of
    // assumed.
    return !isOpen_;
}

}  // namespace kalmor
