// The commands that only talk to the bus: ports, scan, monitor, send.
#include <algorithm>
#include <set>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "bus/abstract_bus.h"
#include "bus/command_names.h"
#include "bus/interface_ports.h"
#include "bus/packet_text.h"
#include "cli/cli_errors.h"
#include "cli/command.h"
#include "cli/interrupt.h"
#include "cli/scan_command.h"
#include "cli/wait.h"
#include "model/kalmor.h"

namespace kalmor::cli {
namespace {

// Prints one interface port per line. When ParseCommandLine returns false, the command ends with
// kExitOk.
int RunPorts(TCommandContext& context) {
    QCommandLineParser parser;
    if (!ParseCommandLine(parser, context, "ports")) return kExitOk;
    if (!parser.positionalArguments().isEmpty()) throw EUsage("ports takes no arguments");
    const QStringList ports = ListInterfacePorts();
    for (const QString& port : ports) context.out << port << '\n';
    // stdout stays empty for scripts; a person learns why.
    if (ports.isEmpty()) context.err << "No bus interface found.\n";
    return kExitOk;
}

// One tab-separated row: the direction, then the MonitorRow fields stamped with the current local
// time, ending with the raw form.
QString MonitorLine(const TPacket& packet, bool received) {
    const TMonitorRow row = MonitorRow(packet, received, QDateTime::currentDateTime());
    return QStringList{
        received ? "RX" : "TX", row.address, row.time, row.command, row.data, row.rtr,
        row.priority,           row.raw}
        .join(QLatin1Char('\t'));
}

// Shows packets sent and received on the bus until the row count is reached, the time runs out or
// the connection drops.
int RunMonitor(TCommandContext& context) {
    QCommandLineParser parser;
    const QCommandLineOption count(
        "count", "Stop after N rows; waits for N packets without a time bound (see --seconds).",
        "N");
    const QCommandLineOption seconds(
        "seconds", "Stop after S seconds, also when --count N rows have not come yet.", "S");
    const QCommandLineOption filter("filter-polling", "Hide temperature polling packets.");
    parser.addOptions({count, seconds, filter});
    if (!ParseCommandLine(parser, context, "monitor")) return kExitOk;
    if (!parser.positionalArguments().isEmpty()) throw EUsage("monitor takes no arguments");
    // -1 stands for no limit. --seconds is turned into milliseconds, so 3 becomes 3000 for
    // WaitFor.
    const int maxRows =
        parser.isSet(count) ? ParseNumber(parser.value(count), 1, 1 << 30, "--count") : -1;
    const int maxMs = parser.isSet(seconds)
                          ? ParseNumber(parser.value(seconds), 1, 1 << 20, "--seconds") * 1000
                          : -1;
    RequireConnection(context);

    TKalmor kalmor;
    TConnection connection(kalmor, context.connection);
    int rows = 0;
    TBusLink link;
    auto show = [&](const TPacket& packet, bool received) {
        // Once maxRows rows are shown, later packets are dropped. Hidden polling packets do not
        // count toward the limit.
        if (maxRows >= 0 && rows >= maxRows) return;
        if (parser.isSet(filter) && IsPollingPacket(packet)) return;
        context.out << MonitorLine(packet, received) << '\n';
        context.out.flush();
        ++rows;
    };
    link.OnReceive = [&](TAbstractBus*, const TPacket& p) { show(p, true); };
    link.OnSend = [&](TAbstractBus*, const TPacket& p) { show(p, false); };
    TAbstractBus* linked = nullptr;
    // The link is attached once the transport is ready, and linked keeps the bus so the link can
    // be detached from it later.
    connection.OnTransportReady = [&](TAbstractBus* bus) {
        linked = bus;
        bus->AddLink(&link);
    };
    connection.OnError = [&](const QString& m) { context.err << "warning: " << m << '\n'; };
    try {
        connection.Open();
        WaitFor([&] { return (maxRows >= 0 && rows >= maxRows) || !linked->Connected(); }, maxMs);
        // A bus still connected here means the row limit or the time ended the wait. A
        // disconnected bus means the connection was lost, which counts as a failure.
        if (!linked->Connected()) throw EFailure("Connection to the bus was lost.");
        connection.Close();
    } catch (...) {
        if (linked) linked->RemoveLink(&link);
        throw;
    }
    linked->RemoveLink(&link);
    return kExitOk;
}

// Matches case-insensitively, so HIGH and High both give kpHigh; any other name gives none.
std::optional<TPriority> PriorityFromName(const QString& name) {
    const std::pair<const char*, TPriority> names[] = {{"low", TPriority::kpLow},
                                                       {"high", TPriority::kpHigh},
                                                       {"firmware", TPriority::kpFirmware},
                                                       {"3rdparty", TPriority::kp3rdParty}};
    for (const auto& [text, priority] : names) {
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0) return priority;
    }
    return std::nullopt;
}

// Builds one packet from the options and hex bytes, sends it and waits up to the connection's
// time-out for the send callback.
int RunSend(TCommandContext& context) {
    QCommandLineParser parser;
    const QCommandLineOption priority("priority", "low, high, firmware or 3rdparty.", "P", "high");
    const QCommandLineOption address("address", "Module address (hex).", "AA", "00");
    const QCommandLineOption rtr("rtr", "Set the remote-request flag.");
    parser.addOptions({priority, address, rtr});
    parser.addPositionalArgument("HEXDATA", "Data bytes in hex; the first is the command.");
    if (!ParseCommandLine(parser, context, "send")) return kExitOk;
    const auto chosen = PriorityFromName(parser.value(priority));
    if (!chosen) throw EUsage(QStringLiteral("unknown priority '%1'").arg(parser.value(priority)));
    const std::uint8_t to = ParseAddress(parser.value(address), "--address");
    const THexData data =
        ParseHexData(parser.positionalArguments().join(QLatin1Char(' ')), THexDataMode::hdStrict);
    if (!data.Ok()) throw EUsage(QStringLiteral("HEXDATA: %1").arg(data.error));
    RequireConnection(context);

    TPacket packet;
    packet.SetPriority(*chosen);
    packet.SetAddress(to);
    packet.SetRtr(parser.isSet(rtr));
    // The data size follows the number of hex bytes given, so the first byte lands at index 0 as
    // the command.
    packet.SetDataSize(int(data.bytes.size()));
    for (size_t i = 0; i < data.bytes.size(); ++i) packet.SetData(int(i), data.bytes[i]);

    TKalmor kalmor;
    TConnection connection(kalmor, context.connection);
    connection.Open();
    bool written = false;
    // The callback only marks the packet written; the wait below decides the exit code from that
    // flag.
    connection.Bus()->Send(packet, [&](const TPacket&) { written = true; });
    const TWaitResult result = WaitFor([&] { return written; }, context.connection.timeoutMs);
    connection.Close();
    // An interrupt is checked first, so it takes precedence over a callback that never came.
    if (result == TWaitResult::Interrupted) return InterruptedExitCode();
    if (!written) throw EFailure("Send failed. The packet was not written.");
    return kExitOk;
}

}  // namespace

const std::vector<TCommand>& BusCommands() {
    // Built once on the first call; each entry pairs a command name with its help line and its
    // handler.
    static const std::vector<TCommand> commands = {
        {"ports", "ports                         list the bus interface ports", RunPorts},
        {"scan", "scan [--first AA] [--last AA] [--retries N] [--json] [--project F]", RunScan},
        {"monitor", "monitor [--count N] [--seconds S] [--filter-polling]", RunMonitor},
        {"send", "send [--priority low|high|firmware|3rdparty] [--address AA] [--rtr] [HEXDATA...]",
         RunSend},
    };
    return commands;
}

}  // namespace kalmor::cli
