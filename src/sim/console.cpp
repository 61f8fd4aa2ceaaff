/*
 * Interprets one typed line for the simulator. The line is split into words, the first word is
 * matched without regard to case, and the rest go to one handler per command. Query commands
 * (list, mem, stats) return text lines. The others change a module or broadcast a packet through
 * the installation and return nothing. Every refusal goes through Fail as an ESimError carrying a
 * readable reason. Module addresses are parsed by ModuleAt.
 */
#include "sim/console.h"

#include "bus/command_names.h"
#include "model/families/temperature_byte.h"
#include "model/helpers.h"
#include "sim/installation.h"
#include "sim/sim_error.h"

namespace kalmor {
namespace {

[[noreturn]] void Fail(const QString& message) {
    throw ESimError(message.toStdString());
}

void ExpectArgs(const QStringList& args, int count, const char* usage) {
    if (args.size() != count) Fail(QStringLiteral("Usage: %1").arg(QLatin1String(usage)));
}

}  // namespace

QStringList TSimConsole::Execute(const QString& line) {
    // Runs of spaces count as one separator, so a blank line gives no words and no answer.
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) return {};
    // Only the command word is lower-cased; each handler decides how its own arguments are
    // treated.
    const QString command = words.first().toLower();
    const QStringList args = words.mid(1);
    if (command == QLatin1String("list")) return List();
    if (command == QLatin1String("mem")) return Memory(args);
    if (command == QLatin1String("stats")) return Stats();
    // Press and release share one handler, and the flag tells them apart.
    if (command == QLatin1String("press") || command == QLatin1String("release"))
        Press(args, command == QLatin1String("press"));
    else if (command == QLatin1String("temp"))
        Temperature(args);
    else if (command == QLatin1String("silent"))
        Silent(args);
    else if (command == QLatin1String("bus"))
        Interface(args, QStringLiteral("off"), cmd::kBusOff, QStringLiteral("active"),
                  cmd::kBusActive);
    else if (command == QLatin1String("buffer"))
        Interface(args, QStringLiteral("full"), cmd::kBufferFull, QStringLiteral("ready"),
                  cmd::kBufferReady);
    else
        Fail(QStringLiteral("Unknown command: %1").arg(words.first()));
    // The acting commands reach this point only when they succeeded.
    return {};
}

QStringList TSimConsole::List() const {
    QStringList lines;
    for (const auto& module : installation_.AllModules()) {
        // Address in hex, then type name, build and serial as four hex digits. A module at 0x11
        // with build 0x1025 and serial 0 gives "11 <type> 1025 0000".
        lines << QString::asprintf("%02X %s %04X %04X", module->Address(),
                                   qPrintable(ModuleTypeName(module->Type())), module->Build(),
                                   module->Serial());
    }
    return lines;
}

QStringList TSimConsole::Memory(const QStringList& args) const {
    ExpectArgs(args, 1, "mem AA");
    return {ModuleAt(args[0]).Memory().Text()};
}

QStringList TSimConsole::Stats() const {
    QStringList lines;
    for (const auto& [code, count] : installation_.CommandCounts())
        lines << QString::asprintf("%02X %d", code, count);
    return lines;
}

void TSimConsole::Press(const QStringList& args, bool pressed) {
    ExpectArgs(args, 1, pressed ? "press AA:P" : "release AA:P");
    const QStringList parts = args[0].split(QLatin1Char(':'));
    bool ok = parts.size() == 2;
    // The short-circuit reads parts[1] only when the split gave exactly two parts. "11:3" gives
    // position 3, while "11", "11:3:4" or "11:x" all fail below.
    const int position = ok ? parts[1].toInt(&ok) : 0;
    if (!ok) Fail(QStringLiteral("Not a channel reference: %1").arg(args[0]));
    TVirtualModule& module = ModuleAt(parts[0]);
    // No packet comes back when that position is not a push button.
    const std::optional<TPacket> event = module.PressButton(position, pressed);
    if (!event) Fail(QStringLiteral("Channel %1 is not a push button").arg(args[0]));
    installation_.Broadcast(*event);
}

void TSimConsole::Temperature(const QStringList& args) {
    ExpectArgs(args, 2, "temp AA T");
    TVirtualModule& module = ModuleAt(args[0]);
    bool ok = false;
    const double celsius = args[1].toDouble(&ok);
    // The number is checked before the module's family, so a bad value is reported even for a
    // module that is not a sensor.
    if (!ok || celsius < kMinTemperature || celsius > kMaxTemperature)
        Fail(QStringLiteral("Not a temperature from -64 to 63.5: %1").arg(args[1]));
    if (module.Model().family != TSimFamily::sfTempSensor)
        Fail(QStringLiteral("Module %1 is not a temperature sensor").arg(args[0].toUpper()));
    // A change that gives no report broadcasts nothing.
    if (const std::optional<TPacket> report = module.SetTemperature(celsius))
        installation_.Broadcast(*report);
}

void TSimConsole::Silent(const QStringList& args) {
    ExpectArgs(args, 2, "silent AA on|off");
    TVirtualModule& module = ModuleAt(args[0]);
    const QString value = args[1].toLower();
    if (value != QLatin1String("on") && value != QLatin1String("off"))
        Fail(QStringLiteral("Usage: silent AA on|off"));
    module.SetSilent(value == QLatin1String("on"));
}

// The bus interface's own reports of the bus and of its buffer.
void TSimConsole::Interface(const QStringList& args, const QString& off, std::uint8_t offCode,
                            const QString& on, std::uint8_t onCode) {
    // A wrong argument count becomes an empty value, which fails the same check. For example, "bus
    // off" sends kBusOff and "bus" alone fails.
    const QString value = args.size() == 1 ? args[0].toLower() : QString();
    if (value != off && value != on) Fail(QStringLiteral("Expected %1 or %2").arg(off, on));
    TPacket packet;
    // The packet carries a single data byte, which holds only the command.
    packet.SetDataSize(1);
    packet.SetCommand(value == off ? offCode : onCode);
    installation_.Broadcast(packet);
}

TVirtualModule& TSimConsole::ModuleAt(const QString& text) const {
    // Text longer than two characters is refused before parsing, so "011" is not taken as 0x11.
    // The -1 default makes unparsable text fail the check below.
    const int address = text.size() <= 2 ? HexToIntDef(text, -1) : -1;
    if (address < 0) Fail(QStringLiteral("Not an address: %1").arg(text));
    // At most two hex digits always fit in a byte.
    TVirtualModule* module = installation_.FindModule(static_cast<std::uint8_t>(address));
    // The address prints as two hex digits, so "a" gives "No module at address 0A".
    if (!module) Fail(QString::asprintf("No module at address %02X", address));
    return *module;
}

}  // namespace kalmor
