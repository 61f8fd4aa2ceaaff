#pragma once

#include <memory>

#include <QString>
#include <QTextStream>

namespace kalmor {
class TChannel;
class TModule;
class TProject;
class TProjectLock;
}  // namespace kalmor

namespace kalmor::cli {

// EUsage for an empty file name.
void CheckProjectFileName(const QString& file);

// Locks the project file for the rest of the run, for a command that loads and saves it;
// EFailure naming the holder's pid when another program has it, or with RegularFileRefusal's
// text for a folder, a pipe or a device.
std::unique_ptr<TProjectLock> LockProject(const QString& file);

// Loads a project file; EFailure with the reason when it is missing, a directory or some other
// thing than a regular file, or not a sound project. Its Errors lines stay in the project.
std::unique_ptr<TProject> ReadProject(const QString& file);
// Loads a project file; EFailure with the reason when it is missing or not a sound project.
// The Errors lines of the load go to `err` as warnings.
std::unique_ptr<TProject> LoadProject(const QString& file, QTextStream& err);
// Saves atomically; EFailure with the reason when the save fails (the old file stays).
void SaveProject(TProject& project);
// Prints and clears the manager's Errors lines as warnings.
void FlushWarnings(TProject& project, QTextStream& err);

// The first module with the address in list order; EUsage when the project has none.
TModule* FindModule(const TProject& project, std::uint8_t address);
// "AA:P" as a channel of the project; EUsage when malformed or missing.
TChannel* FindChannel(const TProject& project, const QString& reference, const QString& what);

}  // namespace kalmor::cli
