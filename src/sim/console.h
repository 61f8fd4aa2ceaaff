#pragma once

#include <cstdint>

#include <QString>
#include <QStringList>

namespace kalmor {

class TVirtualInstallation;
class TVirtualModule;

// The commands a user or a script types at the running simulator, one a line: list, mem,
// stats, press, release, temp, silent, bus and buffer.
class TSimConsole {
public:
    explicit TSimConsole(TVirtualInstallation& installation) : installation_(installation) {}

    // Carries out one line and returns its answer lines (none for the commands that only act).
    // Throws ESimError with the reason for a line it cannot carry out.
    QStringList Execute(const QString& line);

private:
    QStringList List() const;
    QStringList Memory(const QStringList& args) const;
    QStringList Stats() const;
    void Press(const QStringList& args, bool pressed);
    void Temperature(const QStringList& args);
    void Silent(const QStringList& args);
    void Interface(const QStringList& args, const QString& off, std::uint8_t offCode,
                   const QString& on, std::uint8_t onCode);
    TVirtualModule& ModuleAt(const QString& text) const;

    TVirtualInstallation& installation_;
};

}  // namespace kalmor
