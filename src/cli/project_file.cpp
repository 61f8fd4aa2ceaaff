/*
 * Opens, locks, loads and saves project files for the command-line commands, and finds modules and
 * channels in a loaded project. Bad input becomes EUsage and a failed operation becomes EFailure.
 * A command that changes a project calls LockProject first and keeps the lock while it loads with
 * LoadProject or ReadProject, edits, and saves with SaveProject. Load problems that do not stop
 * the load stay in the project's Errors until FlushWarnings prints and clears them.
 */
#include "cli/project_file.h"

#include <optional>

#include "cli/cli_errors.h"
#include "cli/command.h"
#include "model/channel.h"
#include "model/display_text.h"
#include "model/module.h"
#include "model/regular_file.h"
#include "project/project.h"
#include "project/project_lock.h"

namespace kalmor::cli {

void CheckProjectFileName(const QString& file) {
    if (file.isEmpty()) throw EUsage("the project file name is empty");
}

std::unique_ptr<TProjectLock> LockProject(const QString& file) {
    // The name check runs before the file-type check, so an empty name is a usage error rather
    // than a failure.
    CheckProjectFileName(file);
    // Refused before a lock file appears beside it (beside /dev/zero, say).
    if (const std::optional<QString> refusal = RegularFileRefusal(file)) throw EFailure(*refusal);
    auto lock = std::make_unique<TProjectLock>(file);
    switch (lock->TryLock()) {
        case TProjectLock::TResult::lrLocked:
            return lock;
        case TProjectLock::TResult::lrInUse:
            throw EFailure(lock->InUseText());
        case TProjectLock::TResult::lrFailed:
            break;
    }
    // Reached only for lrFailed, since the other two cases return or throw.
    throw EFailure(lock->FailureText());
}

std::unique_ptr<TProject> ReadProject(const QString& file) {
    CheckProjectFileName(file);
    if (const std::optional<QString> refusal = RegularFileRefusal(file)) throw EFailure(*refusal);
    auto project = std::make_unique<TProject>();
    project->SetFileName(file);
    try {
        if (!project->Load())
            throw EFailure(QStringLiteral("Project file not found: %1").arg(file));
    } catch (const EFailure&) {
        // Caught ahead of the std::exception handler so the not-found failure thrown just above
        // leaves unchanged.
        throw;
    } catch (const std::exception& e) {
        throw EFailure(QString::fromUtf8(e.what()));
    }
    return project;
}

std::unique_ptr<TProject> LoadProject(const QString& file, QTextStream& err) {
    auto project = ReadProject(file);
    FlushWarnings(*project, err);
    return project;
}

void SaveProject(TProject& project) {
    try {
        project.Save();
    } catch (const std::exception& e) {
        throw EFailure(QString::fromUtf8(e.what()));
    }
}

void FlushWarnings(TProject& project, QTextStream& err) {
    for (const QString& line : project.Errors())
        err << "warning: " << EscapedForDisplay(line) << '\n';
    // Cleared so a later flush of the same project does not print these lines again.
    project.Errors().clear();
}

TModule* FindModule(const TProject& project, std::uint8_t address) {
    TModule* module = project.Modules().FindByAddress(address);
    if (module == nullptr)
        throw EUsage(
            QStringLiteral("the project has no module at address %1").arg(Hex(address, 2)));
    return module;
}

TChannel* FindChannel(const TProject& project, const QString& reference, const QString& what) {
    const QStringList parts = reference.split(QLatin1Char(':'));
    if (parts.size() != 2)
        throw EUsage(
            QStringLiteral("%1 must be a channel reference AA:P, not '%2'").arg(what, reference));
    TModule* module = FindModule(project, ParseAddress(parts[0], what));
    const int count = module->Channels().Count();
    // Checked before parsing the position because a module with no channels would leave
    // ParseNumber the empty range 1..0.
    if (count == 0) throw EUsage(QStringLiteral("module %1 has no channels").arg(parts[0]));
    // For "0A:3" the module at 0A is found, 3 is checked against 1..count, and item 2 of the
    // zero-based list is returned.
    const int position = ParseNumber(parts[1], 1, count, what + " channel position");
    return module->Channels().Items(position - 1);
}

}  // namespace kalmor::cli
