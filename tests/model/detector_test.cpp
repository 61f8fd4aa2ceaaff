/*
 * Tests a TDetector, which listens to its project's bus while active. For every received packet
 * from a known module, it reports through OnDetect each non-local channel whose mask bits the
 * packet carries. The fixture records each report as "address:mask" in two-digit hex. The tests
 * cover which commands count, and the detector's lifetime: it stays with the bus it registered
 * with, leaves it when destroyed, and copes with the bus or the project being freed first.
 */
#include <gtest/gtest.h>

#include "model/detector.h"
#include "model/kalmor.h"
#include "support/test_module.h"

namespace kalmor {
namespace {

using test::MakePacket;
using test::TRecordingBus;
using test::TTestModule;
using Bytes = std::vector<std::uint8_t>;

// Buttons at 05 (the eighth one local), a relay module at 06.
class DetectorTest : public ::testing::Test {
protected:
    DetectorTest() {
        // The bus is set before the detector exists, so the detector registers with this one.
        project.SetBus(&bus);
        auto layouts = test::Buttons();
        layouts[7].local = true;
        buttons = Add(TModuleType::KXBTN8, 0x05, layouts);
        relays = Add(TModuleType::KXREL4, 0x06, test::Relays());
        detector = std::make_unique<TDetector>(&project);
        detector->OnDetect = [this](TModule* module, TChannel* channel) {
            found.push_back(QStringLiteral("%1:%2")
                                .arg(module->Address(), 2, 16, QLatin1Char('0'))
                                .arg(channel->Mask(), 2, 16, QLatin1Char('0'))
                                .toStdString());
        };
        detector->SetActive(true);
    }
    TTestModule* Add(TModuleType type, std::uint8_t address,
                     std::vector<test::ChannelLayout> layouts) {
        auto module = test::NewTestModule(type, {std::nullopt, std::nullopt, std::move(layouts)});
        module->SetAddress(address);
        return static_cast<TTestModule*>(project.Modules().Add(std::move(module)));
    }

    TRecordingBus bus;
    TKalmor project;
    TTestModule* buttons;
    TTestModule* relays;
    std::unique_ptr<TDetector> detector;
    std::vector<std::string> found;
};

TEST_F(DetectorTest, ReportsTheChannelsWhoseBitsAPacketCarries) {
    struct Case {
        const char* name;
        std::uint8_t address;
        Bytes data;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"button status 05", 0x05, {0x00, 0x05, 0, 0}, {"05:01", "05:04"}},
        {"local button left out", 0x05, {0x00, 0x80, 0, 0}, {}},
        {"relay status", 0x06, {0xFB, 0x0A}, {"06:02", "06:08"}},
        {"blind status", 0x06, {0xEC, 0x01}, {"06:01"}},
        {"dimmer status means channel 1", 0x06, {0xEE, 0xFF, 0xFF}, {"06:01"}},
        {"sensor status means channel 1", 0x05, {0xEA}, {"05:01"}},
        {"other command", 0x05, {0xFA, 0xFF}, {}},
        {"no module at the address", 0x07, {0x00, 0xFF, 0, 0}, {}},
        {"status without its bits byte", 0x05, {0x00}, {}},
        {"no data", 0x05, {}, {}},
    };
    for (const Case& c : cases) {
        found.clear();
        bus.Receive(test::FromWire(MakePacket(c.address, c.data)));
        EXPECT_EQ(found, c.found) << c.name;
    }
    // Once inactive, the detector reports nothing.
    detector->SetActive(false);
    bus.Receive(MakePacket(0x05, {0x00, 0x01, 0, 0}));
    EXPECT_EQ(found, std::vector<std::string>{});
}

TEST_F(DetectorTest, LeavesTheBusItRegisteredWithAlsoAfterTheProjectSwitched) {
    TRecordingBus other;
    // The project now uses another bus, but the detector keeps listening on the bus it started
    // with.
    project.SetBus(&other);
    found.clear();
    bus.Receive(MakePacket(0x05, {0x00, 0x01, 0, 0}));  // still listening where it started
    EXPECT_EQ(found, std::vector<std::string>{"05:01"});
    detector.reset();
    bus.Receive(MakePacket(0x05, {0x00, 0x01, 0, 0}));  // no dangling link left behind
    other.Receive(MakePacket(0x05, {0x00, 0x01, 0, 0}));
    EXPECT_EQ(found.size(), 1u);
}

TEST(DetectorLifetimeTest, BusOrProjectFreedFirst) {
    auto bus = std::make_unique<TRecordingBus>();
    auto project = std::make_unique<TKalmor>();
    project->SetBus(bus.get());
    TDetector afterBus(project.get());
    // Freeing the bus first must leave the detector with no pointer to it. Freeing the project
    // first must stop it listening, so a later packet on the kept bus does nothing.
    bus.reset();  // the detector forgets it

    TRecordingBus keep;
    project->SetBus(&keep);
    auto afterProject = std::make_unique<TDetector>(project.get());
    afterProject->SetActive(true);
    project.reset();  // the detector stops listening and forgets the project
    keep.Receive(MakePacket(0x05, {0x00, 0x01, 0, 0}));
    afterProject.reset();

    TKalmor withoutBus;
    TDetector idle(&withoutBus);
    // A fresh detector reports Active() false until SetActive(true) is called.
    EXPECT_FALSE(idle.Active());
}

}  // namespace
}  // namespace kalmor
