/*
 * Drives `TVirtualInstallation` without sockets. `FakeEndpoint` stands in for two clients: `Send`
 * passes a packet into the installation as if one client wrote it, and `Deliver` stores the bytes
 * each client would receive. `Packets` parses those bytes back into address-plus-data lists for
 * comparison. The tests cover relaying and answering, scans, command counts, frame pacing with
 * `FrameTimerTick`, duplicate faults, and `TSimConsole`'s commands and refusals.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bus/packet_parser.h"
#include "sim/console.h"
#include "sim/installation.h"
#include "sim/sim_error.h"

namespace kalmor {
namespace {

using T = TModuleType;
using Bytes = std::vector<int>;

// A client endpoint without a wire: it records what each of its two clients receives.
class FakeEndpoint : public TSimEndpoint {
public:
    static constexpr int kClients = 2;
    // The installation passes the sending client's key as `except`, so the sender does not get its
    // own frame back; console frames reach both clients.
    void Deliver(const QByteArray& bytes, ClientKey except) override {
        for (int i = 0; i < kClients; ++i) {
            if (Key(i) != except) received[static_cast<size_t>(i)].append(bytes);
        }
    }
    // Each key is the address of one element of `keys_`. The addresses differ, so they tell the
    // two clients apart; the stored chars are never read.
    ClientKey Key(int client) const { return &keys_[static_cast<size_t>(client)]; }
    void Send(int client, const TPacket& packet) { OnPacket(Key(client), packet); }
    // The packets client i got so far, each as its data bytes with the address in front.
    std::vector<Bytes> Packets(int client) const {
        const QByteArray& bytes = received[static_cast<size_t>(client)];
        TPacketParser parser;
        std::vector<Bytes> packets;
        // The parser is fed 1024 bytes at a time and drained after each piece.
        for (qsizetype at = 0; at < bytes.size(); at += 1024) {
            const QByteArray chunk = bytes.mid(at, 1024);
            parser.Append(reinterpret_cast<const std::uint8_t*>(chunk.constData()),
                          static_cast<int>(chunk.size()));
            while (auto packet = parser.Extract()) {
                Bytes data{packet->Address()};
                for (int i = 0; i < packet->DataSize(); ++i) data.push_back(packet->Data(i));
                packets.push_back(data);
            }
        }
        return packets;
    }
    std::array<QByteArray, kClients> received;

private:
    std::array<char, kClients> keys_{};
};

TPacket Packet(std::uint8_t address, Bytes data, bool rtr = false) {
    TPacket packet;
    packet.SetAddress(address);
    packet.SetDataSize(static_cast<int>(data.size()));
    for (size_t i = 0; i < data.size(); ++i)
        packet.SetData(static_cast<int>(i), static_cast<std::uint8_t>(data[i]));
    packet.SetRtr(rtr);
    return packet;
}

TVirtualInstallation::Modules TwoModules() {
    TVirtualInstallation::Modules modules;
    modules.push_back(std::make_unique<TVirtualModule>(T::KXBTN8, 0x01, 0x0105, 0));
    modules.push_back(std::make_unique<TVirtualModule>(T::KXREL4, 0x05, 0x1025, 0));
    return modules;
}

class InstallationTest : public ::testing::Test {
protected:
    // A `frameMs` of 0 sends everything at once; subclasses pass a frame time or fault rates.
    explicit InstallationTest(int frameMs = 0, TFaultRates faults = {})
        : installation(TwoModules(), faults, 3, frameMs) {
        auto fake = std::make_unique<FakeEndpoint>();
        endpoint = fake.get();
        installation.Attach(std::move(fake));
    }
    TVirtualInstallation installation;
    FakeEndpoint* endpoint;
};

TEST_F(InstallationTest, ClientFrameReachesTheOthersAndTheAnswerReachesAll) {
    endpoint->Send(0, Packet(0x05, {0x02, 0x01}));
    // The sender gets the answer only; the other client sees the request and then the answer.
    EXPECT_EQ(endpoint->Packets(0), (std::vector<Bytes>{{0x05, 0xFB, 0x01, 0, 0x01}}));
    EXPECT_EQ(endpoint->Packets(1),
              (std::vector<Bytes>{{0x05, 0x02, 0x01}, {0x05, 0xFB, 0x01, 0, 0x01}}));
    EXPECT_TRUE(installation.FindModule(0x05)->RelayOn(0x01));
}

TEST_F(InstallationTest, ScanOfEveryAddressFindsEachModuleOnce) {
    for (int address = 0; address < 256; ++address)
        endpoint->Send(0, Packet(static_cast<std::uint8_t>(address), {}, true));
    // Of the 256 scanned addresses only 0x01 and 0x05 answer, so client 0 gets two packets.
    EXPECT_EQ(endpoint->Packets(0),
              (std::vector<Bytes>{{0x01, 0xFF, 0x01, 0, 0, 0, 0x01, 0x05},
                                  {0x05, 0xFF, 0x08, 0, 0, 0, 0, 0x10, 0x25}}));
    // Client 1 sees all 256 relayed scans plus the 2 answers, 258 in all.
    EXPECT_EQ(endpoint->Packets(1).size(), 258u);
}

TEST_F(InstallationTest, CountsTheCommandsClientsSent) {
    endpoint->Send(0, Packet(0x00, {0x0E}));
    endpoint->Send(1, Packet(0x05, {0xFA, 0x01}));
    endpoint->Send(1, Packet(0x05, {0xFA, 0x02}));
    endpoint->Send(0, Packet(0x05, {}, true));  // a scan has no command
    // Only the first data byte of each non-RTR packet is counted, whichever client sent it.
    EXPECT_EQ(installation.CommandCounts(), (std::map<std::uint8_t, int>{{0x0E, 1}, {0xFA, 2}}));
}

class PacedInstallationTest : public InstallationTest {
protected:
    PacedInstallationTest() : InstallationTest(20) {}
};

TEST_F(PacedInstallationTest, SpacesTheFramesItSends) {
    endpoint->Send(0, Packet(0x05, {0xCB}));  // a dump of 256 blocks
    // The relayed request goes at once; each further frame waits for its turn on the bus.
    EXPECT_EQ(endpoint->Packets(1).size(), 1u);
    // All 256 answers wait in the queue; none went out with the relayed request.
    EXPECT_EQ(installation.QueuedFrames(), 256);
    installation.FrameTimerTick();
    installation.FrameTimerTick();
    // Two ticks release two answers, so client 1 has 1 request + 2 answers = 3.
    EXPECT_EQ(endpoint->Packets(1).size(), 3u);
    EXPECT_EQ(endpoint->Packets(0),
              (std::vector<Bytes>{{0x05, 0xCC, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
                                  {0x05, 0xCC, 0, 4, 0xFF, 0xFF, 0xFF, 0xFF}}));
    // The remaining 254 ticks empty the queue. 256 answers of 4 bytes each cover the 1024 bytes
    // that `mem 5` shows as 2048 hex digits below.
    for (int i = 0; i < 254; ++i) installation.FrameTimerTick();
    EXPECT_EQ(installation.QueuedFrames(), 0);
    EXPECT_EQ(endpoint->Packets(0).size(), 256u);
}

class FaultyInstallationTest : public InstallationTest {
protected:
    FaultyInstallationTest() : InstallationTest(0, {0.0, 0.0, 1.0}) {}
};

TEST_F(FaultyInstallationTest, FaultsApplyToRelayedFramesAndAnswers) {
    endpoint->Send(0, Packet(0x05, {0xFD, 0x00, 0x00}));
    // With a duplicate rate of 1, every frame goes out twice, the relayed request included.
    EXPECT_EQ(endpoint->Packets(0).size(), 2u);  // the answer, twice
    EXPECT_EQ(endpoint->Packets(1).size(), 4u);  // the request and the answer, twice each
}

class ConsoleTest : public InstallationTest {
protected:
    TSimConsole console{installation};
};

TEST_F(ConsoleTest, ListMemAndStatsAnswerInTheirFormats) {
    // Each line shows the address, the type name, and the build and fourth constructor value as
    // four hex digits each.
    EXPECT_EQ(console.Execute(QStringLiteral("list")),
              (QStringList{QStringLiteral("01 KXBTN8 0105 0000"),
                           QStringLiteral("05 KXREL4 1025 0000")}));
    installation.FindModule(0x01)->Memory().SetBytes(1, 0xAB);
    const QStringList mem = console.Execute(QStringLiteral("mem 01"));
    ASSERT_EQ(mem.size(), 1);
    // A new KXBTN8 memory is 128 bytes of 0xFF. Changing byte 1 gives "FFAB" followed by 252 'F'
    // digits.
    EXPECT_EQ(mem[0], QStringLiteral("FFAB") + QString(252, QLatin1Char('F')));
    // Extra spaces and a one-digit address are accepted.
    EXPECT_EQ(console.Execute(QStringLiteral("  mem   5 ")).value(0).size(), 2048);
    // Before any commands `stats` prints nothing. It then lists each command byte with its count,
    // in ascending order.
    EXPECT_TRUE(console.Execute(QStringLiteral("stats")).isEmpty());
    endpoint->Send(0, Packet(0x05, {0xFA, 0x01}));
    endpoint->Send(0, Packet(0x05, {0x0E}));
    endpoint->Send(0, Packet(0x05, {0xFA, 0x01}));
    EXPECT_EQ(console.Execute(QStringLiteral("stats")),
              (QStringList{QStringLiteral("0E 1"), QStringLiteral("FA 2")}));
    EXPECT_TRUE(console.Execute(QString()).isEmpty());
}

TEST_F(ConsoleTest, EventCommandsPutFramesOnTheBus) {
    EXPECT_TRUE(console.Execute(QStringLiteral("press 01:3")).isEmpty());
    EXPECT_TRUE(console.Execute(QStringLiteral("release 01:3")).isEmpty());
    EXPECT_TRUE(console.Execute(QStringLiteral("press 05:5")).isEmpty());  // a local button
    console.Execute(QStringLiteral("bus off"));
    console.Execute(QStringLiteral("bus active"));
    console.Execute(QStringLiteral("buffer full"));
    console.Execute(QStringLiteral("buffer ready"));
    // Button n sets bit 1 << (n−1): press 01:3 gives 0x04 in the pressed byte, release moves it to
    // the next byte, and 05:5 gives 0x10. Each bus and buffer state sends one frame to address
    // 0x00.
    const std::vector<Bytes> expected{{0x01, 0x00, 0x04, 0x00, 0x00},
                                      {0x01, 0x00, 0x00, 0x04, 0x00},
                                      {0x05, 0x00, 0x10, 0x00, 0x00},
                                      {0x00, 0x09},
                                      {0x00, 0x0A},
                                      {0x00, 0x0B},
                                      {0x00, 0x0C}};
    EXPECT_EQ(endpoint->Packets(0), expected);
    EXPECT_EQ(endpoint->Packets(1), expected);
}

TEST_F(ConsoleTest, SilentModuleStopsAnswering) {
    console.Execute(QStringLiteral("silent 05 on"));
    endpoint->Send(0, Packet(0x05, {}, true));
    // The silenced module does not answer, and client 0 never gets its own request, so its list
    // stays empty.
    EXPECT_TRUE(endpoint->Packets(0).empty());
    console.Execute(QStringLiteral("silent 05 off"));
    endpoint->Send(0, Packet(0x05, {}, true));
    EXPECT_EQ(endpoint->Packets(0).size(), 1u);
}

TEST_F(ConsoleTest, RefusesWhatItCannotDo) {
    for (const char* line :
         {"jump", "mem", "mem 99", "mem 1FF", "press 01", "press 01:x", "press 05:1", "press 01:9",
          "temp 05 20", "temp 01", "silent 05 maybe", "bus on", "buffer"}) {
        SCOPED_TRACE(line);
        EXPECT_THROW(console.Execute(QString::fromLatin1(line)), ESimError);
    }
    // A refused line sends nothing onto the bus.
    EXPECT_TRUE(endpoint->Packets(0).empty());
}

TEST(ConsoleThermostatTest, TempSetsTheTemperatureAndReportsWhenTheModuleDoes) {
    TVirtualInstallation::Modules modules;
    modules.push_back(std::make_unique<TVirtualModule>(T::KXTMP1, 0x40, 0x094A, 0));
    modules.back()->Memory().SetBytes(239, 1);  // report on change
    TVirtualInstallation installation(std::move(modules));
    auto fake = std::make_unique<FakeEndpoint>();
    FakeEndpoint* endpoint = fake.get();
    installation.Attach(std::move(fake));
    TSimConsole console(installation);
    console.Execute(QStringLiteral("temp 40 21.5"));
    console.Execute(QStringLiteral("temp 40 -3"));
    EXPECT_EQ(installation.FindModule(0x40)->Temperature(), -3.0);
    // The temperature is sent in half-degree steps as a signed byte: 21.5 × 2 = 43, and −3 × 2 =
    // −6, which is 0xFA.
    EXPECT_EQ(endpoint->Packets(0), (std::vector<Bytes>{{0x40, 0xE6, 43}, {0x40, 0xE6, 0xFA}}));
    EXPECT_THROW(console.Execute(QStringLiteral("temp 40 70")), ESimError);
}

}  // namespace
}  // namespace kalmor
