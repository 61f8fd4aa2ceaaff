/*
 * Helpers every command shares for its own arguments. They parse options with a --help that prints
 * the command's notes, and they check hex addresses, bounded numbers and the connection option,
 * each throwing EUsage so that Run ends with status 2.
 */
#include "cli/command.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include "cli/cli_errors.h"
#include "cli/command_help.h"

namespace kalmor::cli {

bool ParseCommandLine(QCommandLineParser& parser, TCommandContext& context, const QString& name) {
    const QCommandLineOption help({"h", "help"}, "Show this help.");
    parser.addOption(help);
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The command name stands in as argv[0], which the parser skips. Single-dash words are read as
    // long options, so -json reads as --json.
    if (!parser.parse(QStringList{name} + context.arguments)) throw EUsage(parser.errorText());
    if (parser.isSet(help)) {
        // Qt's usage line names the program as it was started (a path): show its name instead.
        QString text = parser.helpText();
        // The usage line is rewritten only when it begins with the native form of argv[0]: Usage:
        // /usr/bin/kalmorctl [options] becomes Usage: kalmorctl scan [options].
        const QString started = QStringLiteral("Usage: ") +
                                QDir::toNativeSeparators(QCoreApplication::arguments().value(0));
        if (text.startsWith(started))
            text.replace(0, started.size(), QStringLiteral("Usage: kalmorctl ") + name);
        context.out << text << CommandHelpNotes(name);
        return false;
    }
    return true;
}

std::uint8_t ParseAddress(const QString& text, const QString& what) {
    // Allows one or two hex digits only, so the value never exceeds FF: 5 gives 0x05, fF gives
    // 255, and 100 is refused.
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]{1,2}$"));
    if (!pattern.match(text).hasMatch())
        throw EUsage(
            QStringLiteral("%1 must be a hexadecimal address 00..FF, not '%2'").arg(what, text));
    return static_cast<std::uint8_t>(text.toUInt(nullptr, 16));
}

int ParseNumber(const QString& text, int min, int max, const QString& what) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < min || value > max)
        throw EUsage(QStringLiteral("%1 must be a number from %2 to %3, not '%4'")
                         .arg(what)
                         .arg(min)
                         .arg(max)
                         .arg(text));
    return value;
}

void RequireConnection(const TCommandContext& context) {
    if (!context.haveConnection)
        throw EUsage(QStringLiteral("this command needs one of --tcp, --serial or --sim"));
}

}  // namespace kalmor::cli
