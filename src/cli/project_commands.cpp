// project new/show/add-module/add-action/rename and dump export/import.

#include <QDir>
#include <QFileInfo>

#include "cli/cli_errors.h"
#include "cli/command.h"
#include "cli/project_file.h"
#include "cli/project_json.h"
#include "cli/utf8_output.h"
#include "model/channel.h"
#include "model/channel_action.h"
#include "model/display_text.h"
#include "model/module.h"
#include "model/module_type.h"
#include "model/modules.h"
#include "project/application_settings.h"
#include "project/project.h"
#include "project/project_lock.h"

namespace kalmor::cli {
namespace {

// Accepts exactly one positional argument; none or two or more is a usage error naming `what`.
QString OnlyPositional(const QCommandLineParser& parser, const QString& what) {
    const QStringList args = parser.positionalArguments();
    if (args.size() != 1) throw EUsage(QStringLiteral("expected exactly one %1").arg(what));
    return args[0];
}

// An option that must be given: the message names its first name, for instance "--name is
// required".
QString RequiredValue(const QCommandLineParser& parser, const QCommandLineOption& option) {
    if (!parser.isSet(option))
        throw EUsage(QStringLiteral("--%1 is required").arg(option.names().constFirst()));
    return parser.value(option);
}

// Parses base-16 text into 0..0xFFFF: "00ff" gives 255, while "12345" parses but fails the
// four-digit limit and "-1" fails the sign check.
int ParseHexWord(const QString& text, const QString& what) {
    bool ok = false;
    const int value = text.toInt(&ok, 16);
    if (!ok || text.size() > 4 || value < 0)
        throw EUsage(
            QStringLiteral("%1 must be 1 to 4 hexadecimal digits, not '%2'").arg(what, text));
    return value;
}

// Creates an empty project file with the given name; --force lets CreateNew replace a file that is
// already there.
int RunNew(TCommandContext& context) {
    QCommandLineParser parser;
    const QCommandLineOption name("name", "Project name.", "N");
    const QCommandLineOption force("force", "Replace an existing file.");
    parser.addOptions({name, force});
    parser.addPositionalArgument("F", "Project file to create.");
    // A false return means the parser already answered (help, say), so the command ends with
    // success.
    if (!ParseCommandLine(parser, context, "project new")) return kExitOk;
    const QString file = OnlyPositional(parser, "project file");
    CheckProjectFileName(file);
    const QString projectName = RequiredValue(parser, name);
    // The lock file lives beside the project, so the folder comes first.
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        throw EFailure(QStringLiteral("Could not create the folder of %1").arg(file));
    // Every command that saves holds this lock until it returns, so two kalmorctl runs cannot
    // write the same project at once.
    const auto lock = LockProject(file);
    TProject project;
    project.SetFileName(file);
    project.SetName(projectName);
    TCreateResult result = TCreateResult::crFailed;
    // Exceptions from CreateNew become EFailure, so they end the command with a failure message.
    try {
        result = project.CreateNew(parser.isSet(force));
    } catch (const std::exception& e) {
        throw EFailure(QString::fromUtf8(e.what()));
    }
    if (result == TCreateResult::crFileExists)
        throw EFailure(QStringLiteral("%1 exists already (use --force to replace it)").arg(file));
    if (result == TCreateResult::crFailed)
        throw EFailure(QStringLiteral("Could not create the folder of %1").arg(file));
    return kExitOk;
}

// Every text from the file goes through EscapedForDisplay: a crafted name must not drive the
// terminal.
void PrintProjectText(const TProject& project, QTextStream& stream) {
    // Each name or text taken from the file passes through `safe`, and so do the action texts
    // built in `texts` below.
    const auto safe = [](const QString& text) { return EscapedForDisplay(text); };
    const TChannelReferences references(project);
    TActionTexts texts(
        [](std::string& made, const QString& text) { AppendUtf8(made, EscapedForDisplay(text)); });
    TUtf8Output out(stream);
    out << "Project: " << safe(project.Name()) << '\n';
    if (!project.Comments().isEmpty()) out << "Comments: " << safe(project.Comments()) << '\n';
    out << "Customer: " << safe(project.Customer().Name()) << '\n';
    out << "Installer: " << safe(project.Installer().Name()) << '\n';
    out << "Modules: " << project.Modules().Count() << '\n';
    // Each module gets one line with its caption, type, build, serial and how many memory bytes
    // differ, then one numbered line per channel.
    for (const TModule* module : project.Modules()) {
        out << "  " << safe(module->FullCaption()) << "  " << ModuleTypeValueName(module->TypeId())
            << " build " << Hex(module->Build(), 4) << " serial " << Hex(module->Serial(), 4)
            << ", " << module->Memory().ChangedCount() << " of " << module->Memory().Size()
            << " bytes changed\n";
        int position = 1;
        // Positions count from 1, the same numbers --channel and AA:P references take.
        for (const auto& channel : module->Channels()) {
            out << "    " << position++ << ". " << safe(channel->Name()) << " ("
                << ChannelTypeName(channel->ChannelType()) << ")\n";
            for (const TChannelAction* action : channel->Actions()) {
                // Only actions whose subject is this channel are listed under it, each with its
                // initiator's reference and name.
                if (action->Subject() != channel.get()) continue;
                out << "      ";
                // When `texts` has no text for the action, the action's own Text() is shown
                // instead, escaped the same way.
                if (const std::string* text = texts.Of(action))
                    out << *text;
                else
                    out << safe(action->Text());
                out << " <- " << references.Of(action->Initiator()) << ' '
                    << safe(action->Initiator()->Name()) << '\n';
            }
            // Entries the module holds but that resolve to no action are shown as raw hex with the
            // address and mask they came from.
            for (const TUnresolvedEntry& entry : channel->Actions().Unresolved()) {
                out << "      unresolved " << RawEntryHex(entry) << " from "
                    << Hex(entry.address, 2) << ':' << Hex(entry.mask, 2) << '\n';
            }
            // Marks the end of a channel's lines for the output, as TJsonWriter does after each
            // closed value.
            out.Wrote();
        }
    }
    for (const QString& line : project.Errors()) out << "Error: " << safe(line) << '\n';
    const QStringList warnings = AddressWarnings(project.Modules());
    for (const QString& line : warnings) out << "Warning: " << safe(line) << '\n';
    if (!warnings.isEmpty())
        out << "(read and write refuse the project until these are mended, for instance with "
               "'project remove-module F --address AA')\n";
}

// Only reads the project, so it takes no lock, and it loads with ReadProject rather than
// LoadProject.
int RunShow(TCommandContext& context) {
    QCommandLineParser parser;
    const QCommandLineOption json("json", "Print JSON.");
    parser.addOption(json);
    parser.addPositionalArgument("F", "Project file.");
    if (!ParseCommandLine(parser, context, "project show")) return kExitOk;
    const QString file = OnlyPositional(parser, "project file");
    auto project = ReadProject(file);
    if (parser.isSet(json)) {
        WriteProjectJson(*project, context.out);
    } else {
        PrintProjectText(*project, context.out);
    }
    return kExitOk;
}

int RunAddModule(TCommandContext& context) {
    QCommandLineParser parser;
    const QCommandLineOption type("type", "Module type (e.g. KXREL4).", "T");
    const QCommandLineOption address("address", "Address (hex).", "AA");
    const QCommandLineOption name("name", "Caption.", "N");
    const QCommandLineOption build("build", "Build (hex).", "BBBB");
    const QCommandLineOption serial("serial", "Serial number (hex).", "SSSS");
    const QCommandLineOption force("force", "Allow an address already in use.");
    parser.addOptions({type, address, name, build, serial, force});
    parser.addPositionalArgument("F", "Project file.");
    if (!ParseCommandLine(parser, context, "project add-module")) return kExitOk;
    const QString file = OnlyPositional(parser, "project file");
    // The name maps to an ordinal and the ordinal to a type; an unknown name leaves `typeId` empty
    // and is a usage error.
    const int ordinal = ModuleTypeFromName(RequiredValue(parser, type));
    const auto typeId = ModuleTypeFromOrdinal(ordinal);
    if (!typeId) throw EUsage(QStringLiteral("unknown module type '%1'").arg(parser.value(type)));
    // A type that is known but has no module class is not a usage error but a failure.
    if (!HasModuleClass(*typeId))
        throw EFailure(QStringLiteral("module type %1 is not supported yet")
                           .arg(ModuleTypeValueName(*typeId)));
    // All options are parsed before the lock is taken, so a mistyped argument never locks or loads
    // the file.
    const std::uint8_t at = ParseAddress(RequiredValue(parser, address), "--address");
    // -1 means "not given": the module then keeps the build and serial CreateModuleOfType gave it.
    const int buildValue = parser.isSet(build) ? ParseHexWord(parser.value(build), "--build") : -1;
    const int serialValue =
        parser.isSet(serial) ? ParseHexWord(parser.value(serial), "--serial") : -1;

    const auto lock = LockProject(file);
    auto project = LoadProject(file, context.err);
    // A taken address is refused unless --force is given; with it, two modules share the address.
    if (project->AddressInUse(at) && !parser.isSet(force))
        throw EFailure(QStringLiteral("Address %1 is in use already (use --force to add anyway)")
                           .arg(Hex(at, 2)));
    std::unique_ptr<TModule> module = CreateModuleOfType(*typeId);
    if (buildValue >= 0) module->SetBuild(buildValue);
    if (serialValue >= 0) module->SetSerial(serialValue);
    module->SetAddress(at);
    if (parser.isSet(name)) module->SetCaption(parser.value(name));
    project->Modules().Add(std::move(module));
    SaveProject(*project);
    FlushWarnings(*project, context.err);
    return kExitOk;
}

// How many action codes the subject's module offers for its type and build; codes run from 0 to
// this count minus 1.
int ActionCodeCount(const TChannel* subject) {
    const TModule* module = subject->Module();
    return int(ActionTexts(ModuleActionList(module->TypeId(), module->Build())).size());
}

// Splits on commas and trims each item: "1, 2,3" gives {1, 2, 3}. Each value must lie in 0..255,
// and a fourth value is rejected only after every item has passed that check.
std::vector<int> ParseParams(const QString& text) {
    std::vector<int> params;
    for (const QString& item : text.split(QLatin1Char(','))) {
        params.push_back(ParseNumber(item.trimmed(), 0, 255, "--params"));
    }
    if (params.size() > 3) throw EUsage("--params takes at most three values");
    return params;
}

// True when the subject's module could not store every action of the channel.
bool LostActions(const TProject& project, const TChannel* subject) {
    // Relies on the text of the error that saving writes: a line that starts with the module's
    // caption and a colon and names this channel as not stored.
    const QString marker = QStringLiteral("%1: ").arg(subject->Module()->FullCaption());
    const QString channel =
        QStringLiteral("of channel \"%1\" could not be stored").arg(subject->Name());
    for (const QString& line : project.Errors()) {
        if (line.startsWith(marker) && line.contains(channel)) return true;
    }
    return false;
}

int RunAddAction(TCommandContext& context) {
    QCommandLineParser parser;
    const QCommandLineOption subject("subject", "Subject channel AA:P.", "AA:P");
    const QCommandLineOption initiator("initiator", "Initiator channel AA:P.", "AA:P");
    const QCommandLineOption code("code", "0-based action code.", "N");
    const QCommandLineOption params("params", "Up to three parameters 0..255.", "P1,P2,P3");
    parser.addOptions({subject, initiator, code, params});
    parser.addPositionalArgument("F", "Project file.");
    if (!ParseCommandLine(parser, context, "project add-action")) return kExitOk;
    const QString file = OnlyPositional(parser, "project file");
    const QString subjectRef = RequiredValue(parser, subject);
    const QString initiatorRef = RequiredValue(parser, initiator);
    const QString codeText = RequiredValue(parser, code);
    const std::vector<int> values =
        parser.isSet(params) ? ParseParams(parser.value(params)) : std::vector<int>{};

    const auto lock = LockProject(file);
    auto project = LoadProject(file, context.err);
    // Both channels are resolved before any check, so a wrong reference fails first with the
    // option it came from.
    TChannel* target = FindChannel(*project, subjectRef, "--subject");
    TChannel* source = FindChannel(*project, initiatorRef, "--initiator");
    if (!target->HasActionType(TActionType::atSubject))
        throw EFailure("Failed to set subject. Channel does not have the subject type.");
    if (!source->HasActionType(TActionType::atInitiator))
        throw EFailure("Failed to set initiator. Channel does not have the initiator type.");
    // A channel that is both subject and initiator would drive itself, so the pair must be two
    // channels.
    if (source == target) throw EFailure("A channel cannot be the initiator of its own action.");
    const TModule* subjectModule = target->Module();
    if (!subjectModule->StoresActions())
        throw EFailure(QStringLiteral("Build %1 of module %2 does not store actions.")
                           .arg(Hex(subjectModule->Build(), 4), subjectModule->FullCaption()));
    // With 12 codes the range is 0..11. With none, max() keeps the range at 0..0, so "0" passes
    // here and the next line rejects it, while any other code fails here as out of range.
    const int codeValue =
        ParseNumber(codeText, 0, std::max(0, ActionCodeCount(target) - 1), "--code");
    if (ActionCodeCount(target) == 0) throw EUsage("the subject's module takes no action codes");

    // Gives the action from this initiator to this subject the new code, making it if there is
    // none.
    TChannelAction* action = target->Actions().AddOrUpdate(source, codeValue);
    // Parameters not given stay as they are (0 on a new action).
    if (values.size() > 0) action->SetParam1(values[0]);
    if (values.size() > 1) action->SetParam2(values[1]);
    if (values.size() > 2) action->SetParam3(values[2]);
    // Clears the old errors so that LostActions sees only what this save reports.
    project->Errors().clear();
    SaveProject(*project);
    // Read from the errors the save left, before they are written to stderr.
    const bool lost = LostActions(*project, target);
    FlushWarnings(*project, context.err);
    // The project is saved already at this point; the failure only reports that the new action was
    // not stored in the module.
    if (lost) throw EFailure("The action does not fit in the module's action table.");
    return kExitOk;
}

int RunRename(TCommandContext& context) {
    QCommandLineParser parser;
    const QCommandLineOption module("module", "Module address.", "AA");
    const QCommandLineOption channel("channel", "1-based channel position.", "P");
    const QCommandLineOption name("name", "New name.", "N");
    parser.addOptions({module, channel, name});
    parser.addPositionalArgument("F", "Project file.");
    if (!ParseCommandLine(parser, context, "project rename")) return kExitOk;
    const QString file = OnlyPositional(parser, "project file");
    const std::uint8_t at = ParseAddress(RequiredValue(parser, module), "--module");
    const QString newName = RequiredValue(parser, name);
    const auto lock = LockProject(file);
    auto project = LoadProject(file, context.err);
    // The module is looked up even when a channel is given, because the channel checks need its
    // build.
    TModule* target = FindModule(*project, at);
    if (parser.isSet(channel)) {
        // Builds the AA:P reference --subject takes: the two-digit hex address, a colon and the
        // 1-based position.
        const QString reference = Hex(at, 2) + QLatin1Char(':') + parser.value(channel);
        TChannel* item = FindChannel(*project, reference, "--channel");
        // Three checks come before renaming: the channel's name must be stored, the module's build
        // must store names, and the new name must pass StoredNameProblem.
        if (!item->NameStored())
            throw EFailure(QStringLiteral("The name of channel %1 is not stored in the module.")
                               .arg(reference));
        if (!target->StoresChannelNames())
            throw EFailure(QStringLiteral("Build %1 of module %2 does not store channel names.")
                               .arg(Hex(target->Build(), 4), target->FullCaption()));
        const QString problem = TChannel::StoredNameProblem(newName);
        if (!problem.isEmpty()) throw EFailure(problem);
        item->SetName(newName);
    } else {
        // Without --channel the module's caption is renamed instead.
        target->SetCaption(newName);
    }
    SaveProject(*project);
    FlushWarnings(*project, context.err);
    return kExitOk;
}

int RunRemoveModule(TCommandContext& context) {
    QCommandLineParser parser;
    const QCommandLineOption address("address", "Address of the module (the first there).", "AA");
    parser.addOption(address);
    parser.addPositionalArgument("F", "Project file.");
    if (!ParseCommandLine(parser, context, "project remove-module")) return kExitOk;
    const QString file = OnlyPositional(parser, "project file");
    const std::uint8_t at = ParseAddress(RequiredValue(parser, address), "--address");
    const auto lock = LockProject(file);
    auto project = LoadProject(file, context.err);
    // Its actions go with it, in the other modules' tables as well.
    project->Modules().Delete(FindModule(*project, at));
    SaveProject(*project);
    FlushWarnings(*project, context.err);
    return kExitOk;
}

// Import reads a memory dump into a module and saves the project; export writes the module's
// memory to a file and leaves the project as it is.
int RunDump(TCommandContext& context, bool import) {
    QCommandLineParser parser;
    const QCommandLineOption address("address", "Module address.", "AA");
    parser.addOption(address);
    parser.addPositionalArgument("F", "Project file.");
    parser.addPositionalArgument("FILE.mod", "Memory dump.");
    if (!ParseCommandLine(parser, context, import ? "dump import" : "dump export")) return kExitOk;
    const QStringList args = parser.positionalArguments();
    // Checked by hand because two positionals are needed, the project file and then the dump file.
    if (args.size() != 2) throw EUsage("expected a project file and a dump file");
    const std::uint8_t at = ParseAddress(RequiredValue(parser, address), "--address");
    // Only an import saves the project.
    const auto lock = import ? LockProject(args[0]) : nullptr;
    auto project = LoadProject(args[0], context.err);
    TModule* module = FindModule(*project, at);
    if (import) {
        // A read error becomes EFailure naming the dump file.
        try {
            module->Memory().LoadFromFile(args[1]);
        } catch (const std::exception& e) {
            throw EFailure(QStringLiteral("Cannot import \"%1\": %2")
                               .arg(args[1], QString::fromUtf8(e.what())));
        }
        // The bytes just read are decoded into the module before saving, so the project reflects
        // the dump.
        module->DecodeMemory();
        SaveProject(*project);
    } else {
        // The module is encoded into its memory first, so the file holds what the project
        // currently says.
        module->EncodeMemory();
        try {
            module->Memory().SaveToFile(args[1]);
        } catch (const std::exception& e) {
            throw EFailure(QString::fromUtf8(e.what()));
        }
    }
    FlushWarnings(*project, context.err);
    return kExitOk;
}

// Dispatches the first argument to the matching entry of `table`. With no arguments it prints
// usage to stderr with the usage exit code; with -h or --help it prints the same to stdout and
// succeeds.
int RunSubcommand(
    TCommandContext& context, const char* group,
    const std::vector<std::pair<const char*, std::function<int(TCommandContext&)>>>& table) {
    if (context.arguments.isEmpty() || context.arguments[0] == QLatin1String("--help") ||
        context.arguments[0] == QLatin1String("-h")) {
        QTextStream& stream = context.arguments.isEmpty() ? context.err : context.out;
        stream << "Usage: kalmorctl " << group << " SUBCOMMAND ...\nSubcommands:";
        for (const auto& [name, run] : table) stream << ' ' << name;
        stream << '\n';
        return context.arguments.isEmpty() ? kExitUsage : kExitOk;
    }
    // The subcommand's name is taken off the front, so its own parser sees only the arguments that
    // follow.
    const QString name = context.arguments.takeFirst();
    // Entries are tried in order and the first whose name matches runs; a name that matches none
    // is a usage error.
    for (const auto& [entry, run] : table) {
        if (name == QLatin1String(entry)) return run(context);
    }
    throw EUsage(QStringLiteral("unknown %1 subcommand '%2'").arg(group, name));
}

// These table names are the words typed after "kalmorctl project".
int RunProject(TCommandContext& context) {
    return RunSubcommand(context, "project",
                         {{"new", RunNew},
                          {"show", RunShow},
                          {"add-module", RunAddModule},
                          {"add-action", RunAddAction},
                          {"rename", RunRename},
                          {"remove-module", RunRemoveModule}});
}

// The two entries differ only in the flag they pass to RunDump.
int RunDumpGroup(TCommandContext& context) {
    return RunSubcommand(context, "dump",
                         {{"export", [](TCommandContext& c) { return RunDump(c, false); }},
                          {"import", [](TCommandContext& c) { return RunDump(c, true); }}});
}

}  // namespace

// Built once, on the first call, and returned by reference; each entry pairs a top-level word with
// a usage line and the function that runs it.
const std::vector<TCommand>& ProjectCommands() {
    static const std::vector<TCommand> commands = {
        {"project", "project new|show|add-module|add-action|rename|remove-module F ...",
         RunProject},
        {"dump", "dump export|import F --address AA FILE.mod", RunDumpGroup},
    };
    return commands;
}

}  // namespace kalmor::cli
