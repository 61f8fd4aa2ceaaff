/*
 * These tests cover the USB manager, which turns a monitor's notices into arrival, removal and
 * error callbacks, and the two monitors that produce notices: a poller that compares successive
 * port lists and a translator for udev events. A fake monitor is filled by hand. Without a
 * descriptor the manager is expected to poll, with each PollTick collecting once. With a pipe
 * descriptor it is expected to be woken through the event loop instead. Watched connects a manager
 * to the fake and records every callback as a line in a log, so the order of callbacks can be
 * compared.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bus/interface_ports.h"
#include "bus/usb_manager.h"
#include "bus/usb_port_poller.h"
#include "bus/usb_udev_monitor.h"
#include "support/event_loop.h"

namespace kalmor {
namespace {

using Log = std::vector<std::string>;

// A monitor whose notices the test queues. With a pipe it is woken like a system monitor:
// each queued batch writes one byte, and collecting reads it back.
class FakeMonitor : public TUsbMonitor {
public:
    explicit FakeMonitor(bool withDescriptor) {
        // The pipe is made only on request; otherwise pipe_ stays {-1, -1}, so Descriptor returns
        // -1, which the first test expects to leave the manager polling.
        if (withDescriptor && pipe(pipe_) != 0) throw std::runtime_error("pipe failed");
    }
    ~FakeMonitor() override {
        for (int fd : pipe_) {
            if (fd >= 0) close(fd);
        }
    }
    int Descriptor() const override { return pipe_[0]; }
    std::vector<TUsbNotice> Collect() override {
        char byte;
        // One byte is read for each byte Queue writes, draining the wake-up so the descriptor
        // stops reading as ready; it is consumed even when the collect then throws.
        if (pipe_[0] >= 0) (void)read(pipe_[0], &byte, 1);
        if (fail) throw std::runtime_error("monitor failed");
        // The queued notices are handed over and pending is left empty, so each notice is
        // collected once.
        return std::exchange(pending, {});
    }
    void Queue(std::vector<TUsbNotice> notices) {
        pending.insert(pending.end(), notices.begin(), notices.end());
        // One byte per batch, not per notice, so a batch of three notices needs one read.
        if (pipe_[1] >= 0) (void)write(pipe_[1], "x", 1);
    }

    std::vector<TUsbNotice> pending;
    bool fail = false;

private:
    int pipe_[2] = {-1, -1};
};

std::string Name(const QString& path) {
    return path.toStdString();
}

// A manager over a fake monitor with its events logged.
struct Watched {
    explicit Watched(bool withDescriptor) {
        auto fake = std::make_unique<FakeMonitor>(withDescriptor);
        // The raw pointer outlives the move because the manager now owns the fake; it is valid
        // only while the manager lives.
        monitor = fake.get();
        manager = std::make_unique<TUsbManager>(std::move(fake));
        // The handlers capture this, so a Watched must stay where it was built.
        manager->OnArrive = [this](TUsbManager*, const QString& id) {
            log.push_back("arrive " + Name(id));
        };
        manager->OnRemove = [this](TUsbManager*, const QString& id) {
            log.push_back("remove " + Name(id));
        };
        manager->OnError = [this](const QString& message) {
            log.push_back("error " + Name(message));
        };
    }
    FakeMonitor* monitor;
    std::unique_ptr<TUsbManager> manager;
    Log log;
};

TEST(UsbManagerTest, RaisesArrivalsAndRemovalsInOrder) {
    Watched watched(false);
    EXPECT_TRUE(watched.manager->Polling());
    watched.manager->PollTick();
    EXPECT_TRUE(watched.log.empty());
    // Each notice's flag picks the callback: true raises an arrival and false a removal, in queue
    // order within the batch.
    watched.monitor->Queue({{true, "a"}, {false, "b"}, {true, "c"}});
    watched.manager->PollTick();
    EXPECT_EQ(watched.log, (Log{"arrive a", "remove b", "arrive c"}));
}

TEST(UsbManagerTest, FaultsAreReportedAndLaterNoticesStillRaised) {
    Watched watched(false);
    watched.manager->OnArrive = [&](TUsbManager*, const QString& id) {
        if (id == "bad") throw std::runtime_error("handler failed");
        watched.log.push_back("arrive " + Name(id));
    };
    watched.monitor->Queue({{true, "bad"}, {true, "good"}});
    watched.manager->PollTick();
    watched.monitor->fail = true;
    watched.manager->PollTick();
    // The handler's exception text becomes an error without stopping the batch, so "good" still
    // arrives, and a throwing Collect is reported the same way.
    EXPECT_EQ(watched.log, (Log{"error handler failed", "arrive good", "error monitor failed"}));
}

TEST(UsbManagerTest, NothingIsRaisedOnceAHandlerHasDestroyedTheManager) {
    Watched watched(false);
    int calls = 0;
    watched.manager->OnRemove = [&](TUsbManager*, const QString&) {
        ++calls;
        // The manager is destroyed inside its own dispatch; the expected single call shows the
        // remaining "b" and "c" are dropped.
        watched.manager.reset();
    };
    watched.monitor->Queue({{false, "a"}, {false, "b"}, {true, "c"}});
    // The pointer is taken first because watched.manager is reset during the call.
    TUsbManager* manager = watched.manager.get();
    manager->PollTick();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(watched.log.empty());
}

TEST(UsbManagerTest, SystemNotificationsArriveThroughTheEventLoop) {
    Watched watched(true);
    EXPECT_FALSE(watched.manager->Polling());
    watched.monitor->Queue({{true, "a"}});
    ASSERT_TRUE(test::WaitUntil([&] { return watched.log.size() == 1; }));
    watched.monitor->Queue({{false, "a"}});
    ASSERT_TRUE(test::WaitUntil([&] { return watched.log.size() == 2; }));
    EXPECT_EQ(watched.log, (Log{"arrive a", "remove a"}));

    // Destroyed with a notification waiting: it is never raised.
    auto monitor = std::make_unique<FakeMonitor>(true);
    FakeMonitor* fake = monitor.get();
    int late = 0;
    {
        TUsbManager manager(std::move(monitor));
        manager.OnArrive = [&](TUsbManager*, const QString&) { ++late; };
        fake->Queue({{true, "b"}});
    }
    // The condition never holds, so this only gives the loop 50 ms to deliver a stray notification
    // from the destroyed manager.
    test::WaitUntil([] { return false; }, 50);
    EXPECT_EQ(late, 0);
}

// A serial port of the bus interface, with the ids read back from the one constant.
TPortDescription InterfacePort(const char* name) {
    // In "Vid_xxxx&Pid_xxxx" the vendor digits start at 4 and the product digits at 13 (4 for
    // "Vid_", 4 digits, 5 for "&Pid_").
    const QString id = QString::fromLatin1(kInterfaceHardwareId);  // Vid_xxxx&Pid_xxxx
    return {QString::fromLatin1(name), QStringLiteral("/dev/") + QString::fromLatin1(name),
            quint16(id.mid(4, 4).toUInt(nullptr, 16)), quint16(id.mid(13, 4).toUInt(nullptr, 16))};
}

TEST(UsbManagerTest, PollerReportsUsbSerialDevicesComingAndGoing) {
    const TPortDescription present = InterfacePort("ttyACM0");
    const TPortDescription plugged = InterfacePort("ttyACM1");
    const TPortDescription other{"ttyUSB0", "/dev/ttyUSB0", quint16(0x1234), quint16(0x5678)};
    std::vector<TPortDescription> ports = {{"ttyS0", "/dev/ttyS0", {}, {}}, present};
    TPortPollMonitor poller([&] { return ports; });
    // The first collect only records the ports present, so nothing already plugged in is reported.
    EXPECT_TRUE(poller.Collect().empty()) << "present from the start";

    ports.push_back(plugged);
    ports.push_back({"ttyS1", "/dev/ttyS1", {}, {}});
    ports.push_back(other);
    std::vector<TUsbNotice> notices = poller.Collect();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_TRUE(notices[0].arrived);
    EXPECT_TRUE(ContainsInterfaceId(notices[0].devicePath));
    EXPECT_TRUE(notices[0].devicePath.startsWith(QStringLiteral("/dev/ttyACM1")));
    EXPECT_TRUE(notices[1].arrived);
    // A port with USB ids gets its path followed by "#Vid_" and "&Pid_" and the ids in four
    // lowercase hex digits; ports without ids, such as ttyS1, never appear.
    EXPECT_EQ(notices[1].devicePath, QStringLiteral("/dev/ttyUSB0#Vid_1234&Pid_5678"));
    const QString arrivedPath = notices[0].devicePath;

    EXPECT_TRUE(poller.Collect().empty()) << "nothing changed";
    // Dropping ttyACM1 and ttyS1 gives one removal, carrying the same path as its arrival.
    ports = {present, other};
    notices = poller.Collect();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_FALSE(notices[0].arrived);
    EXPECT_EQ(notices[0].devicePath, arrivedPath);
}

TEST(UsbManagerTest, UdevEventsBecomeNoticesWithTheHardwareId) {
    struct Case {
        const char* action;
        const char* vendor;
        const char* model;
        const char* product;
        std::optional<TUsbNotice> expected;
    };
    const QString path = QStringLiteral("/sys/devices/pci0000:00/usb1/1-2");
    // On removal the ids come from the product field, padded to four digits ("403" becomes
    // "0403"); on add with no product, from vendor and model; other actions, or no usable ids,
    // give no notice.
    const Case cases[] = {
        {"add", "2f4b", "1a07", "2f4b/1a07/100", TUsbNotice{true, path + "#Vid_2f4b&Pid_1a07"}},
        {"remove", "", "", "403/6001/600", TUsbNotice{false, path + "#Vid_0403&Pid_6001"}},
        {"add", "0403", "6001", "", TUsbNotice{true, path + "#Vid_0403&Pid_6001"}},
        {"bind", "2f4b", "1a07", "2f4b/1a07/100", std::nullopt},
        {"add", "", "", "", std::nullopt},
        {"add", "", "", "garbage", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<TUsbNotice> notice =
            UdevNotice(c.action, path, c.vendor, c.model, c.product);
        SCOPED_TRACE(std::string(c.action) + " " + c.product);
        ASSERT_EQ(notice.has_value(), c.expected.has_value());
        if (notice) {
            EXPECT_EQ(notice->arrived, c.expected->arrived);
            EXPECT_EQ(notice->devicePath, c.expected->devicePath);
        }
    }
}

}  // namespace
}  // namespace kalmor
