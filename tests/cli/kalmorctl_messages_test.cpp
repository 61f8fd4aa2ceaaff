// What kalmorctl tells its user, run in-process: --tcp addresses, a scan nobody answers, the
// program name on every failure, help texts with output formats and exit statuses, hints.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "bus/bus_error.h"
#include "cli/cli_errors.h"
#include "cli/connection.h"
#include "model/families/buttons.h"
#include "model/module_type.h"
#include "support/ctl_in_process.h"

namespace kalmor {
namespace {

using Result = test::InProcessResult;

// Every test here runs commands in-process through this wrapper. The tests expect exit 0 for
// success, 1 for failure and 2 for usage errors.
Result Ctl(const QStringList& args) {
    return test::CtlInProcess(args);
}

// A relay server with no bus behind it: accepts every connection, keeps what it is sent and
// never says a word.
class SilentRelay {
public:
    bool Listen(const QHostAddress& address) {
        // The handler is connected before listen() so no early connection is missed.
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // Drains all pending connections in one signal, since several may be queued before the
            // handler runs.
            while (QTcpSocket* peer = server_.nextPendingConnection()) {
                // The unique_ptr takes ownership, so each socket lives until the relay is
                // destroyed. Peers are never removed, which makes Connections() a count of every
                // connection accepted since Listen.
                peers_.emplace_back(peer);
                // Bytes from all peers go into one buffer, so a test can check that a frame was
                // sent but not on which connection.
                QObject::connect(peer, &QTcpSocket::readyRead,
                                 [this, peer] { received += peer->readAll(); });
            }
        });
        // Port 0 lets the system choose a free port, read back through Port(). listen() returns
        // false when the address cannot be bound, for example when there is no IPv6 loopback.
        return server_.listen(address, 0);
    }
    QString Port() const { return QString::number(server_.serverPort()); }
    int Connections() const { return int(peers_.size()); }
    QByteArray received;

private:
    QTcpServer server_;
    std::vector<std::unique_ptr<QTcpSocket>> peers_;
};

// One input to ParseTcpAddress and its expected result. isName is true when the host is a name
// rather than a literal address.
struct AddressCase {
    const char* text;
    const char* host;  // nullptr: refused
    int port;
    bool isName;
};

TEST(KalmorctlTcpAddressTest, HostIsIpv4ANameOrBracketedIpv6) {
    // Without a port, 8445 is used. IPv6 must be bracketed and may carry a zone inside the
    // brackets. These are refused: ports outside 1..65535, IPv4 in brackets, the short form
    // "127.1", a bare number, a missing host, a space and empty text.
    const AddressCase cases[] = {
        {"192.168.1.10", "192.168.1.10", 8445, false},
        {"192.168.1.10:9000", "192.168.1.10", 9000, false},
        {"localhost", "localhost", 8445, true},
        {"relay.example:1", "relay.example", 1, true},
        {"[::1]", "::1", 8445, false},
        {"[::1]:8446", "::1", 8446, false},
        {"[fe80::1%lo]:65535", "fe80::1%lo", 65535, false},
        {"::1", nullptr, 0, false},
        {"::1:8445", nullptr, 0, false},
        {"[::1", nullptr, 0, false},
        {"[::1]8445", nullptr, 0, false},
        {"[127.0.0.1]", nullptr, 0, false},
        {"[]", nullptr, 0, false},
        {"127.1", nullptr, 0, false},
        {"8445", nullptr, 0, false},
        {"host:0", nullptr, 0, false},
        {"host:65536", nullptr, 0, false},
        {"host:", nullptr, 0, false},
        {"a host", nullptr, 0, false},
        {"", nullptr, 0, false},
    };
    for (const auto& c : cases) {
        // Every refused input must throw cli::EUsage, not some other error.
        if (c.host == nullptr) {
            EXPECT_THROW(cli::ParseTcpAddress(c.text), cli::EUsage) << c.text;
            continue;
        }
        const cli::TTcpAddress address = cli::ParseTcpAddress(c.text);
        EXPECT_EQ(address.host, c.host) << c.text;
        EXPECT_EQ(address.port, c.port) << c.text;
        EXPECT_EQ(address.isName, c.isName) << c.text;
    }
    // The same refusal through the command line exits 2, the usage status, and hints at brackets.
    const Result unbracketed = Ctl({"--tcp", "::1", "scan"});
    EXPECT_EQ(unbracketed.exitCode, 2);
    EXPECT_TRUE(unbracketed.err.contains("brackets")) << unbracketed.err.toStdString();
}

TEST(KalmorctlScanTest, ScanThatNobodyAnswersSaysSo) {
    SilentRelay relay;
    ASSERT_TRUE(relay.Listen(QHostAddress::LocalHost));
    // Runs once as text and once with --json. Text prints nothing on stdout and JSON prints an
    // empty array; both print the same notice on stderr and exit 0, so an empty bus is not a
    // failure.
    for (const QStringList& json : {QStringList{}, QStringList{"--json"}}) {
        const Result scan = Ctl(QStringList{"--tcp", "127.0.0.1:" + relay.Port(), "--timeout", "2",
                                            "scan", "--first", "01", "--last", "03"} +
                                json);
        EXPECT_EQ(scan.exitCode, 0) << scan.err.toStdString();
        EXPECT_EQ(scan.out, json.isEmpty() ? "" : "[]\n");
        EXPECT_EQ(scan.err, "No module answered.\n");
    }
    // Each of the two runs opens its own connection.
    EXPECT_EQ(relay.Connections(), 2);
    // The scan requests went out: low priority, RTR, no data, to 01 .. 03.
    EXPECT_TRUE(relay.received.contains(QByteArray::fromHex("0FFB0140")));
    EXPECT_TRUE(relay.received.contains(QByteArray::fromHex("0FFB0340")));
}

TEST(KalmorctlScanTest, TcpTakesABracketedIpv6Address) {
    SilentRelay relay;
    // Hosts that cannot bind the IPv6 loopback skip this test instead of failing it.
    if (!relay.Listen(QHostAddress::LocalHostIPv6)) GTEST_SKIP() << "no IPv6 loopback";
    const Result scan = Ctl({"--tcp", "[::1]:" + relay.Port(), "--timeout", "2", "scan", "--first",
                             "01", "--last", "01"});
    EXPECT_EQ(scan.exitCode, 0) << scan.err.toStdString();
    EXPECT_EQ(scan.err, "No module answered.\n");
    EXPECT_EQ(relay.Connections(), 1);
}

TEST(KalmorctlConnectTest, NameThatDoesNotResolveFailsWithTheLookupsReason) {
    // The lookup refuses this name itself (an empty label), so no name server is asked.
    const Result scan = Ctl({"--tcp", "no..such:8445", "--timeout", "2", "scan"});
    EXPECT_EQ(scan.exitCode, 1);
    EXPECT_TRUE(scan.err.startsWith("kalmorctl: Failed to connect. Looking up no..such failed: "))
        << scan.err.toStdString();
    // Exactly one newline: the lookup's reason stays on the same line as the program name.
    EXPECT_EQ(scan.err.count('\n'), 1);
    EXPECT_EQ(scan.out, "");
}

TEST(KalmorctlConnectTest, RefusedConnectionFailsAtTheRefusalNotAtTheTimeout) {
    quint16 closedPort = 0;
    {
        // The probe is destroyed at the closing brace, which frees the port so a connection to it
        // is refused.
        QTcpServer probe;  // a port that was free a moment ago and has no listener now
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    QElapsedTimer clock;
    clock.start();
    const Result scan =
        Ctl({"--tcp", QStringLiteral("127.0.0.1:%1").arg(closedPort), "--timeout", "60", "scan"});
    EXPECT_EQ(scan.exitCode, 1);
    EXPECT_EQ(scan.err, QStringLiteral("kalmorctl: Failed to connect to 127.0.0.1:%1: connection "
                                       "refused\n")
                            .arg(closedPort));
    // Well before the transport's own 5 s give-up, let alone the 60 s asked for.
    EXPECT_LT(clock.elapsed(), 4000);
}

TEST(KalmorctlMessagesTest, EveryFailureStartsWithTheProgramName) {
    QTemporaryDir dir;
    const QString project = dir.filePath("p.kdp");
    ASSERT_EQ(Ctl({"project", "new", project, "--name", "P"}).exitCode, 0);
    ASSERT_EQ(
        Ctl({"project", "add-module", project, "--type", "KXBTN8", "--address", "01"}).exitCode, 0);
    quint16 closedPort = 0;
    {
        // Same closed-port trick as the refusal test.
        QTcpServer probe;  // a port that was free a moment ago and has no listener now
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    const QString closed = QStringLiteral("127.0.0.1:%1").arg(closedPort);
    // These are: creating a project that already exists, showing a missing file, a second module
    // at address 01, importing a missing dump, and scan, send and read against the closed port.
    const QStringList failures[] = {
        {"project", "new", project, "--name", "Again"},
        {"project", "show", dir.filePath("missing.kdp")},
        {"project", "add-module", project, "--type", "KXREL4", "--address", "01"},
        {"dump", "import", project, "--address", "01", dir.filePath("missing.mod")},
        {"--tcp", closed, "--timeout", "2", "scan"},
        {"--tcp", closed, "--timeout", "2", "send", "0E"},
        {"--tcp", closed, "--timeout", "2", "read", project},
    };
    for (const QStringList& args : failures) {
        const Result result = Ctl(args);
        EXPECT_EQ(result.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(result.err.startsWith("kalmorctl: ")) << result.err.toStdString();
        // One line per failure, with no follow-up lines after the first message.
        EXPECT_EQ(result.err.count('\n'), 1) << result.err.toStdString();
    }
}

// A path that is no project file is named for what it is; an empty name is a usage error; a
// project without modules says there is nothing to transfer.
TEST(KalmorctlMessagesTest, MessagesSayWhatTheFileIs) {
    QTemporaryDir dir;
    const QString empty = dir.filePath("empty.kdp");
    ASSERT_EQ(Ctl({"project", "new", empty, "--name", "E"}).exitCode, 0);
    // Covers a directory and a device (/dev/zero, so this needs a Unix-like system), an empty name
    // that exits 2, and read or write of a project without modules. The last two exit 0 with a
    // notice on stderr.
    const struct {
        QStringList args;
        int exitCode;
        QString err;
    } cases[] = {
        {{"project", "show", dir.path()},
         1,
         QStringLiteral("kalmorctl: %1 is a directory\n").arg(dir.path())},
        {{"project", "show", "/dev/zero"}, 1, "kalmorctl: /dev/zero is not a regular file\n"},
        {{"project", "new", "", "--name", "N"}, 2, "kalmorctl: the project file name is empty\n"},
        {{"--sim", "read", empty}, 0, "The project has no modules: nothing to read.\n"},
        {{"--sim", "write", empty}, 0, "The project has no modules: nothing to write.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result result = Ctl(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err, c.err);
    }
}

TEST(KalmorctlMessagesTest, EveryHelpListsItsOutputAndExitStatuses) {
    const QStringList commands[] = {
        {"ports"},
        {"scan"},
        {"monitor"},
        {"send"},
        {"read"},
        {"write"},
        {"project", "new"},
        {"project", "show"},
        {"project", "add-module"},
        {"project", "add-action"},
        {"project", "rename"},
        {"project", "remove-module"},
        {"dump", "export"},
        {"dump", "import"},
    };
    for (const QStringList& command : commands) {
        const Result help = Ctl(command + QStringList{"--help"});
        const std::string name = command.join(' ').toStdString();
        EXPECT_EQ(help.exitCode, 0) << name;
        // Each help starts with the full command path and has an Output section and an Exit status
        // section. That section starts with 0 and lists 2 as the usage error.
        EXPECT_TRUE(help.out.startsWith("Usage: kalmorctl " + command.join(' '))) << name;
        EXPECT_TRUE(help.out.contains("\nOutput:\n")) << name;
        EXPECT_TRUE(help.out.contains("\nExit status:\n  0    ")) << name;
        EXPECT_TRUE(help.out.contains("\n  2    usage error")) << name;
    }
    const Result global = Ctl({"--help"});
    EXPECT_TRUE(global.out.contains("\nExit status:\n  0    success\n  1    failure"));
    EXPECT_TRUE(global.out.contains("bracketed IPv6"));
    // The quoted line formats in the read, write and scan help must match what those commands
    // actually print.
    EXPECT_TRUE(Ctl({"read", "--help"}).out.contains("\"AA failed: REASON\""));
    EXPECT_TRUE(Ctl({"write", "--help"}).out.contains("\"AA mismatch N\""));
    EXPECT_TRUE(Ctl({"scan", "--help"}).out.contains("\"No module answered.\""));
}

TEST(KalmorctlMessagesTest, MonitorCountWaitsWithoutATimeBound) {
    const Result help = Ctl({"monitor", "--help"});
    // simplified() collapses line breaks and indentation, so the phrases match however the help
    // text is wrapped.
    const QString text = help.out.simplified();
    EXPECT_TRUE(text.contains("waits for N packets without a time bound (see --seconds)"))
        << help.out.toStdString();
    EXPECT_TRUE(text.contains("Stop after S seconds, also when --count N rows have not come yet"))
        << help.out.toStdString();
}

TEST(KalmorctlMessagesTest, SimFileWithoutEqualsGetsAHint) {
    // Without '=', 'site.kdp' is taken as the command. Only this case gets the --sim= hint; an
    // ordinary unknown word like 'frobnicate' gets the plain message.
    const Result scan = Ctl({"--sim", "site.kdp", "scan"});
    EXPECT_EQ(scan.exitCode, 2);
    EXPECT_EQ(scan.err,
              "kalmorctl: unknown command 'site.kdp' (for the simulator to serve a project file, "
              "write --sim=site.kdp)\n");
    EXPECT_EQ(Ctl({"frobnicate"}).err, "kalmorctl: unknown command 'frobnicate'\n");
}

TEST(KalmorctlMessagesTest, KnownTypeWithoutAClassIsNotSupportedYet) {
    QTemporaryDir dir;
    const QString project = dir.filePath("p.kdp");
    ASSERT_EQ(Ctl({"project", "new", project, "--name", "P"}).exitCode, 0);
    // Checks the premise: once KXRES3 has a class, this test no longer covers a known type without
    // one.
    ASSERT_FALSE(HasModuleClass(TModuleType::KXRES3));
    const Result known =
        Ctl({"project", "add-module", project, "--type", "KXRES3", "--address", "01"});
    EXPECT_EQ(known.exitCode, 1);
    EXPECT_EQ(known.err, "kalmorctl: module type KXRES3 is not supported yet\n");
    const Result unknown =
        Ctl({"project", "add-module", project, "--type", "KXNOPE", "--address", "01"});
    // A name the program does not know is a usage error (2); a known type without a class is a
    // plain failure (1).
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.err, "kalmorctl: unknown module type 'KXNOPE'\n");
}

// A push-button module whose settings cannot be sent.
class TUnsendableSettings : public TKXBTN {
public:
    TUnsendableSettings() : TKXBTN(TModuleType::KXBTN8, 8) {}
    // The message of the thrown EBusError appears unchanged after "01 failed: " in the write's
    // output.
    void SendSettings() override { throw EBusError("Unable to send the settings."); }
};

TEST(KalmorctlTransferTest, WriteNamesTheErrorThatStoppedAModule) {
    QTemporaryDir dir;
    const QString project = dir.filePath("p.kdp");
    ASSERT_EQ(Ctl({"project", "new", project, "--name", "P"}).exitCode, 0);
    ASSERT_EQ(
        Ctl({"project", "add-module", project, "--type", "KXBTN8", "--address", "01"}).exitCode, 0);
    // Swapped in only after add-module, so the project is built with the real class and only the
    // write uses the failing one.
    const TModuleFactory previous = SetModuleFactory(
        TModuleType::KXBTN8, [] { return std::make_unique<TUnsendableSettings>(); });
    const Result write = Ctl({"--sim=" + project, "write", project});
    SetModuleFactory(TModuleType::KXBTN8, previous);
    EXPECT_EQ(write.exitCode, 1) << write.err.toStdString();
    EXPECT_EQ(write.out, "01 failed: Unable to send the settings.\n");
}

}  // namespace
}  // namespace kalmor
