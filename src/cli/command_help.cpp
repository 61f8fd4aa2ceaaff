/*
 * Assembles, from fixed strings, the help text below a command's options and the exit-status
 * section of the global help. Each kNotes entry holds a command's output description and its own
 * statuses 0 and 1. CommandHelpNotes adds the usage-error line, the interruption lines for
 * commands marked interruptible, and a closing note on stderr and project locks. ExitStatusHelp
 * reuses the same usage and interruption strings, so the global help and each command's help
 * describe statuses 2, 130 and 143 in the same words.
 */
#include "cli/command_help.h"

#include <QStringList>

namespace kalmor::cli {
namespace {

// Appended to every exit list, after the entry's own statuses.
const char* const kUsage =
    "  2    usage error: unknown command or option, missing or malformed argument, an\n"
    "       address or module the project does not have\n";
// Appended only for entries marked interruptible, and always in the global help.
const char* const kInterrupted =
    "  130  interrupted (SIGINT, Ctrl+C); what completed is saved\n"
    "  143  stopped by SIGTERM, as by SIGINT\n";

// One entry per command that has notes; a command missing from the table gets none.
struct THelpNotes {
    // Matched literally against the name passed in, so a subcommand is spelt with its blank, as in
    // project show.
    const char* name;
    const char* output;
    // Holds only statuses 0 and 1, each line ending in a newline so the appended lines follow
    // directly.
    const char* exits;  // the statuses before the usage error and the interruption
    // True for scan, send, read and write in the table below; only these get the 130 and 143
    // lines.
    bool interruptible;
};

// Failure reasons go to stderr as one line starting with "kalmorctl: ".
const THelpNotes kNotes[] = {
    {"ports",
     "  One bus-interface port name per line, as --serial accepts it; nothing when there is\n"
     "  none (then \"No bus interface found.\" on stderr).\n",
     "  0    done\n", false},
    {"scan",
     "  One line per module found, in address order: AA TYPE BUILD SERIAL (address 2, build and\n"
     "  serial 4 upper-case hex digits). With --json one array instead:\n"
     "  "
     "[{\"address\":\"05\",\"type\":\"KXREL4\",\"build\":\"1025\",\"serial\":\"0000\",\"new\":true}"
     "]\n"
     "  (new: not in the project before). On stderr: \"warning: AA unknown type NN\" for an\n"
     "  answer of a type without support, \"No module answered.\" when nothing answered; with\n"
     "  --retries how many passes found modules. A pass is over once its last request has been\n"
     "  written and no module has answered for a second.\n",
     "  0    scanned (also when no module answered)\n"
     "  1    failure: no connection, the connection was lost (nothing is saved), the bus\n"
     "       stopped taking requests, the project file\n",
     true},
    {"monitor",
     "  One tab-separated row per packet sent (TX) or received (RX), no header:\n"
     "  dir addr time command data rtr priority raw, time as dd/MM/yyyy hh:mm:ss:zzz, data and\n"
     "  raw as upper-case hex bytes each followed by a blank.\n",
     "  0    stopped after N rows, S seconds or SIGINT (Ctrl+C)\n"
     "  1    failure: no connection, or the connection was lost\n",
     false},
    {"send",
     "  Nothing.\n"
     "\n"
     "HEXDATA:\n"
     "  Two hex digits per byte (either case), the first byte being the command: FA05,\n"
     "  \"FA 05\" and 0xFA 0x05 are the same two bytes. Tokens are separated by blanks and may\n"
     "  start with 0x; any other character, a bare 0x, an odd number of digits in a token or\n"
     "  more than 8 bytes is a usage error.\n",
     "  0    the frame was written\n"
     "  1    failure: no connection, or the frame was not written\n",
     true},
    {"read",
     "  One line per module, in project order: \"AA ok\", or \"AA failed: REASON\" where REASON\n"
     "  is \"no answer\" when the module stayed silent, else the error that stopped it. A\n"
     "  project without modules is said so on stderr.\n",
     "  0    every module was read\n"
     "  1    a module failed (the others are read and saved), the connection was lost (what\n"
     "       completed is saved), or the project was refused, could not be loaded or saved,\n"
     "       or there was no connection\n",
     true},
    {"write",
     "  One line per module, in project order: \"AA ok\"; \"AA failed: REASON\" where REASON is\n"
     "  \"no answer\" when the module stayed silent, else the error that stopped it (encoding,\n"
     "  sending); or \"AA mismatch N\": N bytes whose echo never confirmed the written value\n"
     "  (they stay marked changed, so the next --changed-only write sends them again).\n",
     "  0    every module was written and confirmed\n"
     "  1    a module failed or mismatched (the others are written and saved), the connection\n"
     "       was lost (what completed is saved), or the project was refused, could not be\n"
     "       loaded or saved, or there was no connection\n",
     true},
    {"project new", "  Nothing.\n",
     "  0    created\n"
     "  1    failure: the file exists (without --force) or cannot be created\n",
     false},
    {"project show",
     "  The decoded project as text; with --json one compact JSON document (name, comments,\n"
     "  customer, installer, modules with their channels, actions and settings, errors,\n"
     "  warnings) and a newline. The warnings (a module on FF, modules sharing an address) are\n"
     "  what makes read and write refuse the project. Control characters in the text output\n"
     "  are shown as \\xNN.\n",
     "  0    shown\n"
     "  1    failure: the file is missing or cannot be read\n",
     false},
    {"project add-module", "  Nothing; the project's warnings on stderr as \"warning: ...\".\n",
     "  0    added and saved\n"
     "  1    failure: the address is in use (without --force), the module type is not\n"
     "       supported yet, the file cannot be loaded or saved\n",
     false},
    {"project add-action", "  Nothing; the project's warnings on stderr as \"warning: ...\".\n",
     "  0    added or updated and saved\n"
     "  1    failure: a channel cannot take its role, the action does not fit its module's\n"
     "       table, the file cannot be loaded or saved\n",
     false},
    {"project rename", "  Nothing; the project's warnings on stderr as \"warning: ...\".\n",
     "  0    renamed and saved\n"
     "  1    failure: the module does not store the channel's name, the name is longer than\n"
     "       the 15 characters a module stores or holds a character it cannot store (outside\n"
     "       Latin-1, or \\u00FF), the file cannot be loaded or saved\n",
     false},
    {"project remove-module",
     "  Nothing; the project's warnings on stderr as \"warning: ...\". Removes the first module\n"
     "  at the address, with every action it takes part in, as the way to mend a module on\n"
     "  FF or two modules on one address.\n",
     "  0    removed and saved\n"
     "  1    failure: the file cannot be loaded or saved\n",
     false},
    {"dump export", "  Nothing; the module's working image goes to the dump file.\n",
     "  0    exported\n"
     "  1    failure: the project or the dump file cannot be read or written\n",
     false},
    {"dump import", "  Nothing; the project's warnings on stderr as \"warning: ...\".\n",
     "  0    imported and saved\n"
     "  1    failure: the dump cannot be loaded (missing, too large, too small) or the project\n"
     "       cannot be loaded or saved\n",
     false},
};

}  // namespace

// Searches kNotes in order and uses the first entry whose name equals name. For send the result
// reads: Output with the HEXDATA description, then Exit status with 0 and 1, the 2 line, the 130
// and 143 lines, and finally the closing note. An unknown name returns an empty string, so
// ParseCommandLine prints Qt's option help alone.
QString CommandHelpNotes(const QString& name) {
    for (const THelpNotes& notes : kNotes) {
        if (name != QLatin1String(notes.name)) continue;
        // Each section begins with a newline, which puts a blank line before its heading when the
        // text before it ends in one.
        QString text = QStringLiteral("\nOutput:\n") + QString::fromUtf8(notes.output);
        text += QStringLiteral("\nExit status:\n") + QString::fromUtf8(notes.exits) +
                QString::fromUtf8(kUsage);
        // kInterrupted follows kUsage, which keeps the statuses in ascending order.
        if (notes.interruptible) text += QString::fromUtf8(kInterrupted);
        // The same closing text is added for every command, including those that never save a
        // project.
        text += QStringLiteral(
            "\nFailures and usage errors are one line on stderr starting with \"kalmorctl: \".\n"
            "A command that saves a project holds it locked (F.lock beside it) while it runs;\n"
            "another such command on F fails at once: \"F is in use by another program (pid "
            "N)\".\n");
        // Returns at the first match, so a later entry with the same name is never reached.
        return text;
    }
    return QString();
}

// Writes the shared statuses 0 and 1 here, then fills %1 and %2 with kUsage and kInterrupted, so
// the global list runs 0, 1, 2, 130, 143.
QString ExitStatusHelp() {
    return QStringLiteral(
               "Exit status:\n"
               "  0    success\n"
               "  1    failure (one line on stderr starting with \"kalmorctl: \"), or a module "
               "that\n"
               "       failed or mismatched\n"
               "%1%2")
        .arg(QString::fromUtf8(kUsage), QString::fromUtf8(kInterrupted));
}

}  // namespace kalmor::cli
