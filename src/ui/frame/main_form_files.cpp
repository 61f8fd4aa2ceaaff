// The main window's project files: open, save, close, and what opening and closing show.
#include <optional>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTabWidget>

#include "model/regular_file.h"
#include "project/application_settings.h"
#include "project/project.h"
#include "project/project_lock.h"
#include "project/project_reader.h"
#include "ui/actions/actions_page.h"
#include "ui/frame/commands.h"
#include "ui/frame/main_form.h"
#include "ui/frame/menu_history.h"
#include "ui/frame/message_service.h"
#include "ui/frame/project_page.h"
#include "ui/navigation/nav_tree_model.h"
#include "ui/navigation/navigation_panel.h"

namespace kalmor {

namespace {

const QString kProjectFilter =
    QStringLiteral("KalmorDesk Project File (*.kdp)|*.kdp|All Files (*.*)|*.*");
const QString kProjectSuffix = QStringLiteral("kdp");

// The lock that keeps another program from saving over the project this window may save; null,
// with the reason, when another program holds it. Where no lock file can be made (a read-only
// folder or medium) the project still opens: nothing can be saved there either.
std::unique_ptr<TProjectLock> LockProjectFile(const QString& path, QString& refusal) {
    auto lock = std::make_unique<TProjectLock>(path);
    if (lock->TryLock() != TProjectLock::TResult::lrInUse) return lock;
    refusal = lock->InUseText();
    return nullptr;
}

// The whole file, read before anything of the open project changes; empty, with the reason, when
// it is no project file that can be opened.
std::optional<TProjectData> ReadProject(const QString& path, QString& reason) {
    if (PathKind(path) != TPathKind::pkRegularFile) {
        reason = RegularFileRefusal(path).value_or(
            QStringLiteral("Project file not found: %1").arg(path));
        return std::nullopt;
    }
    try {
        return ReadProjectFile(path);
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

// The user's documents, or the home folder where there is no documents folder (a file dialog
// would otherwise open wherever the program was started).
QString DocumentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

}  // namespace

// The new file is locked and read in full first: a file that cannot be opened leaves the open
// project as it was. Only then is that one closed (with its save question) and the new one shown.
// The open file itself is read again only after the question, which may have saved it.
void TMainForm::OpenProjectFile(const QString& path) {
    const bool reopening =
        IsOpen() && lock_ != nullptr &&
        TProjectLock::LockFileName(path) == TProjectLock::LockFileName(project_->FileName());
    std::unique_ptr<TProjectLock> lock;
    std::optional<TProjectData> data;
    const auto prepare = [&] {
        QString reason;
        lock = LockProjectFile(path, reason);
        if (lock != nullptr) data = ReadProject(path, reason);
        if (!data) ShowError(QStringLiteral("Failed to open project"), reason);
        return data.has_value();
    };
    if (!reopening && !prepare()) return;
    if (!CloseProject()) return;
    if (reopening && !prepare()) return;
    lock_ = std::move(lock);
    project_->SetFileName(path);
    project_->Take(std::move(*data));
    settings_.SetProjectPath(QFileInfo(path).absolutePath());
}

bool TMainForm::SaveProject() {
    return InScratchFolder(project_->FileName()) ? SaveProjectAs() : WriteProject();
}

bool TMainForm::WriteProject() {
    CommitProjectPage();
    QString reason;
    bool saved = false;
    try {
        saved = project_->Save();
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    // Saving encodes every module, which may have found faults to list.
    RefreshActions();
    if (!saved) ShowError(QStringLiteral("Failed to save current project"), reason);
    return saved;
}

bool TMainForm::InScratchFolder(const QString& path) const {
    if (scratchFolder_.isEmpty() || path.isEmpty()) return false;
    const QString folder = QDir::cleanPath(QFileInfo(scratchFolder_).absoluteFilePath());
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return file.startsWith(folder + QLatin1Char('/'));
}

bool TMainForm::CloseProject() {
    if (!IsOpen()) return true;
    if (project_->Modified()) {
        const QMessageBox::StandardButton answer =
            Ask(QStringLiteral("Do you want to save changes before closing?"),
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer != QMessageBox::Yes && answer != QMessageBox::No) return false;
        // A save that failed keeps the project open: closing would lose the changes.
        if (answer == QMessageBox::Yes && !SaveProject()) return false;
    }
    return project_->Close();
}

void TMainForm::ShowProjectPage() {
    projectPage_->Show(*project_);
}

void TMainForm::CommitProjectPage() {
    if (IsOpen()) projectPage_->Commit(*project_);
}

void TMainForm::ProjectOpened() {
    if (!InScratchFolder(project_->FileName())) history_->Add(project_->FileName(), true);
    ShowProjectPage();
    RebuildTree();
    SetProjectPagesVisible(true);
    RefreshActions();
    UpdateCaption();
    commands_->RequestUpdate();
    Notify(TWorkbenchEvent::weProjectOpened);
}

void TMainForm::ProjectClosed() {
    CloseProjectWindows();
    Notify(TWorkbenchEvent::weProjectClosing);
    project_->Errors().clear();
    lock_.reset();
    actionsPage_->Clear();
    navigation_->Clear();
    SetProjectPagesVisible(false);
    UpdateCaption();
    commands_->RequestUpdate();
}

void TMainForm::OpenRecent(const QString& path) {
    if (QFileInfo(path).isFile()) {
        OpenProjectFile(path);
        return;
    }
    const QString question = QStringLiteral(
        "The project file you selected no longer exists. Remove it from the recent list?");
    if (Ask(question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        history_->Remove(path);
}

void TMainForm::OpenCommand() {
    TFileDialogRequest request;
    request.title = QStringLiteral("Open an existing project");
    request.filter = kProjectFilter;
    request.defaultSuffix = kProjectSuffix;
    request.folder = settings_.ProjectPath();
    request.mustExist = true;
    const QString path = Messages().OpenFileName(request);
    if (!path.isEmpty()) OpenProjectFile(path);
}

bool TMainForm::SaveProjectAs() {
    const bool scratch = InScratchFolder(project_->FileName());
    TFileDialogRequest request;
    request.title = QStringLiteral("Save project as");
    request.filter = kProjectFilter;
    request.defaultSuffix = kProjectSuffix;
    // Nothing saved in the scratch folder survives the program: the user's documents are offered.
    request.folder = scratch ? DocumentsFolder() : QFileInfo(project_->FileName()).absolutePath();
    request.proposedName = QFileInfo(project_->FileName()).fileName();
    request.confirmOverwrite = true;
    const QString path = Messages().SaveFileName(request);
    if (path.isEmpty()) return false;
    const QString previous = project_->FileName();
    // Another file needs its own lock, taken before writing it; the old one goes only once the
    // project has moved.
    std::unique_ptr<TProjectLock> lock;
    if (TProjectLock::LockFileName(path) != TProjectLock::LockFileName(previous)) {
        QString refusal;
        lock = LockProjectFile(path, refusal);
        if (lock == nullptr) {
            ShowError(QStringLiteral("Failed to save current project"), refusal);
            return false;
        }
    }
    project_->SetFileName(path);
    // A failed save keeps the project where it was, so Save goes on writing the file it has.
    const bool saved = WriteProject();
    if (!saved)
        project_->SetFileName(previous);
    else if (lock != nullptr)
        lock_ = std::move(lock);
    UpdateCaption();
    navigation_->Model().RefreshAll();
    return saved;
}

}  // namespace kalmor
