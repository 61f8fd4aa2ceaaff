#pragma once

#include <functional>

#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>

#include "bus/hex.h"
#include "cli/connection.h"

namespace kalmor::cli {

// What every command gets: its own arguments, the connection options and the two streams.
struct TCommandContext {
    QStringList arguments;  // after the command name
    TConnectionOptions connection;
    bool haveConnection = false;
    QTextStream& out;
    QTextStream& err;
};

struct TCommand {
    const char* name;
    const char* synopsis;
    std::function<int(TCommandContext&)> run;
};

// Parses a command's own options (and positionals) with `parser`; prints its help and returns
// false for --help; throws EUsage for anything wrong.
bool ParseCommandLine(QCommandLineParser& parser, TCommandContext& context, const QString& name);

// A two-digit hex address (either case); throws EUsage naming `what` otherwise.
std::uint8_t ParseAddress(const QString& text, const QString& what);
// A whole number within min..max; throws EUsage naming `what` otherwise.
int ParseNumber(const QString& text, int min, int max, const QString& what);
// Bus commands need exactly one connection option.
void RequireConnection(const TCommandContext& context);

// The command tables of the command files.
const std::vector<TCommand>& BusCommands();
const std::vector<TCommand>& ProjectCommands();
const std::vector<TCommand>& TransferCommands();

}  // namespace kalmor::cli
