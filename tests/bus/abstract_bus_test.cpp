/*
 * Tests how TAbstractBus fans its notifications out to its own handlers and to registered TBusLink
 * listeners, using FakeBus, which only logs sends and lets a test inject received packets and
 * errors. Every handler appends a line to one shared Log, and each test compares the exact
 * sequence of lines. The tests cover connect and disconnect order, bus-state flags driven by
 * received commands, links added or removed while a fan-out is running, a handler that throws, and
 * the Qt warning that is printed when no handler hears an error.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QtGlobal>

#include "bus/abstract_bus.h"
#include "bus/command_names.h"

namespace kalmor {
namespace {

using Log = std::vector<std::string>;

// A transport without a wire: records sends and lets the test drive the notifications.
class FakeBus : public TAbstractBus {
public:
    // Keeps a reference, so the Log must outlive the FakeBus; the fixture declares log before bus
    // so that it is constructed first.
    explicit FakeBus(Log& log) : log_(log) {}
    // Open only raises the connect notification, so the status request logged right after "bus
    // connect" in the first test is sent by NotifyConnect itself.
    void Open() override { NotifyConnect(); }
    void Close() override { NotifyDisconnect(); }
    bool Connected() const override { return true; }
    // Only the command name is logged; the callback is ignored, so send callbacks never run on
    // this bus.
    void Send(const TPacket& packet, TSendCallback) override {
        log_.push_back("send " + CommandName(packet.Command()).toStdString());
    }
    // Goes through Send so that immediate sends show up in the log in the same form.
    void SendImmediate(const TPacket& packet) override { Send(packet, {}); }
    void CancelPending() override {}
    // Public wrapper that lets a test push a packet through the protected receive fan-out.
    void Receive(const TPacket& packet) { NotifyReceive(packet); }
    void Fault(const QString& message) { ReportError(message); }

private:
    Log& log_;
};

// Sets the data size before the command because SetCommand throws on a packet with no command byte
// (see PropertyErrorsLeaveThePacketUnchanged); the result is a one-byte packet whose single byte
// is the code.
TPacket Command(std::uint8_t code) {
    TPacket packet;
    packet.SetDataSize(1);
    packet.SetCommand(code);
    return packet;
}

// A listener that records every handler call under its name.
std::unique_ptr<TBusLink> Recorder(Log& log, const std::string& name, bool withReceive = true) {
    auto link = std::make_unique<TBusLink>();
    // The lambdas capture log by reference and name by value, so the log must outlive the returned
    // link.
    link->OnConnect = [&log, name](TAbstractBus*) { log.push_back(name + " connect"); };
    link->OnDisconnect = [&log, name](TAbstractBus*) { log.push_back(name + " disconnect"); };
    // With withReceive false, OnReceive stays empty; the tests use such a link to show that a link
    // without a receive handler is skipped but still gets its other notifications.
    if (withReceive) {
        link->OnReceive = [&log, name](TAbstractBus*, const TPacket& p) {
            log.push_back(name + " receive " + CommandName(p.Command()).toStdString());
        };
    }
    link->OnBusStateChanged = [&log, name](TAbstractBus*) { log.push_back(name + " state"); };
    return link;
}

class AbstractBusTest : public ::testing::Test {
protected:
    AbstractBusTest() {
        bus.OnConnect = [this](TAbstractBus*) { log.push_back("bus connect"); };
        bus.OnDisconnect = [this](TAbstractBus*) { log.push_back("bus disconnect"); };
        bus.OnReceive = [this](TAbstractBus*, const TPacket& p) {
            log.push_back("bus receive " + CommandName(p.Command()).toStdString());
        };
        bus.OnBusStateChanged = [this](TAbstractBus*) {
            // Logs the flags as they are when the bus's own state handler runs, which lets the
            // second test show that they have already changed by then.
            log.push_back(std::string("bus state active=") + (bus.BusActive() ? "1" : "0") +
                          " ready=" + (bus.BufferReady() ? "1" : "0"));
        };
    }
    // Must stay declared before bus, because bus{log} binds to it during construction.
    Log log;
    FakeBus bus{log};
};

TEST_F(AbstractBusTest, ConnectOrderIsOwnEventStatusRequestThenLinks) {
    auto a = Recorder(log, "a", false);
    auto b = Recorder(log, "b");
    bus.AddLink(a.get());
    bus.AddLink(b.get());
    bus.Open();
    bus.Close();
    // Expected order on connect: the bus's own handler, then the status request send, then the
    // links in the order they were added; disconnect follows the same order without a send.
    EXPECT_EQ(log, (Log{"bus connect", "send kcInterfaceStatus", "a connect", "b connect",
                        "bus disconnect", "a disconnect", "b disconnect"}));
}

TEST_F(AbstractBusTest, BusStateReportsReachLinksBeforeTheFlagsChange) {
    auto a = Recorder(log, "a");
    auto b = Recorder(log, "b", false);
    bus.AddLink(a.get());
    bus.AddLink(b.get());
    bus.Receive(Command(cmd::kBusOff));
    // Each link gets the receive first and then the state report; the bus's own state handler runs
    // after all links and already sees active=0; the bus's own receive comes last. Link b has no
    // receive handler, so it logs only its state line.
    EXPECT_EQ(log, (Log{"a receive kcBusOff", "a state", "b state", "bus state active=0 ready=1",
                        "bus receive kcBusOff"}));
}

// One run of received commands, with the number of state notifications and the final flags they
// should leave.
struct StateCase {
    std::vector<std::uint8_t> commands;
    int stateNotifications;
    bool active;
    bool ready;
};

TEST_F(AbstractBusTest, BusStateTracking) {
    // Each bus-state report notifies, even when it repeats the current state: two buffer-full
    // reports give two notifications. BusOff, BusActive, BusOff gives three and ends inactive. The
    // last case holds commands that are not state reports, so they cause no notification and leave
    // the defaults, active and ready.
    const StateCase cases[] = {
        {{cmd::kBufferFull, cmd::kBufferFull}, 2, true, false},
        {{cmd::kBufferFull, cmd::kBufferReady}, 2, true, true},
        {{cmd::kBusOff, cmd::kBusActive, cmd::kBusOff}, 3, false, true},
        {{0x0D, cmd::kInterfaceStatus}, 0, true, true},
    };
    for (const auto& c : cases) {
        // A new bus for each case starts from the default flags; it shares the fixture's log but
        // not the fixture's handlers.
        FakeBus fresh(log);
        int notifications = 0;
        fresh.OnBusStateChanged = [&](TAbstractBus*) { ++notifications; };
        for (auto code : c.commands) fresh.Receive(Command(code));
        TPacket rtr;
        // An RTR packet with data size 0 has no command byte, so it must not count as a state
        // report.
        rtr.SetRtr(true);
        fresh.Receive(rtr);  // no command: no effect
        EXPECT_EQ(notifications, c.stateNotifications);
        EXPECT_EQ(fresh.BusActive(), c.active);
        EXPECT_EQ(fresh.BufferReady(), c.ready);
        // Open and close never reset what the interface reported.
        fresh.Open();
        fresh.Close();
        EXPECT_EQ(fresh.BusActive(), c.active);
        EXPECT_EQ(fresh.BufferReady(), c.ready);
    }
}

TEST_F(AbstractBusTest, LinkRegisteredTwiceIsCalledTwiceAndRemovingUnknownLinkIsHarmless) {
    auto a = Recorder(log, "a");
    TBusLink stranger;
    bus.AddLink(a.get());
    // A duplicate AddLink stores a second entry, and the link is then called twice per fan-out.
    bus.AddLink(a.get());
    bus.RemoveLink(&stranger);
    bus.Receive(Command(0x20));
    // CommandName gives "Unknown" plus the hex code for a code that has no name.
    EXPECT_EQ(log, (Log{"a receive Unknown 20", "a receive Unknown 20", "bus receive Unknown 20"}));
    log.clear();
    bus.RemoveLink(a.get());
    bus.Receive(Command(0x20));
    // One RemoveLink call takes away only one of the two entries.
    EXPECT_EQ(log, (Log{"a receive Unknown 20", "bus receive Unknown 20"}));
}

TEST_F(AbstractBusTest, LinkThatRemovesAndFreesItselfDuringFanOut) {
    auto a = Recorder(log, "a");
    auto self = std::make_unique<TBusLink>();
    auto c = Recorder(log, "c");
    // The link removes itself and is destroyed in the middle of a fan-out; c must still be called
    // in that same fan-out, and the next fan-out must skip the freed link without touching it.
    self->OnReceive = [&](TAbstractBus* sender, const TPacket&) {
        log.push_back("self receive");
        sender->RemoveLink(self.get());
        self.reset();  // freed at once: ASan catches any later use
    };
    bus.AddLink(a.get());
    bus.AddLink(self.get());
    bus.AddLink(c.get());
    bus.Receive(Command(0x20));
    bus.Receive(Command(0x21));
    // The second receive shows that the removed link is gone for good and that the order of the
    // other links is kept.
    EXPECT_EQ(log, (Log{"a receive Unknown 20", "self receive", "c receive Unknown 20",
                        "bus receive Unknown 20", "a receive Unknown 21", "c receive Unknown 21",
                        "bus receive Unknown 21"}));
}

TEST_F(AbstractBusTest, LinksAddedOrRemovedByOthersDuringFanOut) {
    auto a = Recorder(log, "a");
    auto b = Recorder(log, "b");
    auto late = Recorder(log, "late");
    auto adder = std::make_unique<TBusLink>();
    adder->OnReceive = [&](TAbstractBus* sender, const TPacket&) {
        log.push_back("adder receive");
        sender->RemoveLink(b.get());  // not yet called: must not be called now
        sender->AddLink(late.get());  // added: first called in the next fan-out
        sender->RemoveLink(a.get());  // already called: the others still run once
    };
    bus.AddLink(a.get());
    bus.AddLink(adder.get());
    bus.AddLink(b.get());
    bus.Receive(Command(0x20));
    // Only a and adder run: b is removed before its turn, and late is added during this fan-out,
    // so it does not run yet.
    EXPECT_EQ(log, (Log{"a receive Unknown 20", "adder receive", "bus receive Unknown 20"}));
    log.clear();
    bus.RemoveLink(adder.get());
    bus.Receive(Command(0x21));
    // By now a, b and adder are all removed, so only late is left to receive.
    EXPECT_EQ(log, (Log{"late receive Unknown 21", "bus receive Unknown 21"}));
}

TEST_F(AbstractBusTest, HandlerExceptionEndsTheFanOutAndLeavesTheLinkListSound) {
    auto thrower = std::make_unique<TBusLink>();
    thrower->OnReceive = [](TAbstractBus*, const TPacket&) { throw std::runtime_error("boom"); };
    auto a = Recorder(log, "a");
    bus.AddLink(thrower.get());
    bus.AddLink(a.get());
    // The exception leaves Receive before a or the bus's own handler runs; nothing is logged for
    // this packet.
    EXPECT_THROW(bus.Receive(Command(0x20)), std::runtime_error);
    bus.RemoveLink(thrower.get());  // outside any fan-out now: erased at once
    bus.Receive(Command(0x21));
    EXPECT_EQ(log, (Log{"a receive Unknown 21", "bus receive Unknown 21"}));
}

// What qWarning printed while it lives.
class WarningCapture {
public:
    // The handler must be a lambda without captures so that it converts to a QtMessageHandler
    // function pointer, so the target list is kept in a static; only one capture may be live at a
    // time.
    WarningCapture() {
        captured_ = &lines;
        previous_ = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                // Only warnings are recorded; other messages are dropped and not passed on to the
                // previous handler.
                if (type == QtWarningMsg) captured_->push_back(text.toStdString());
            });
    }
    ~WarningCapture() {
        // The previous handler is put back before the pointer is cleared, so the installed handler
        // never sees a null target.
        qInstallMessageHandler(previous_);
        captured_ = nullptr;
    }
    Log lines;

private:
    static inline Log* captured_ = nullptr;
    QtMessageHandler previous_;
};

// none leaves the handler empty, records logs what it hears, throws raises from inside the
// handler.
enum class Handler { none, records, throws };

// A handler that throws counts as not having heard the error, and it does not stop the other
// handlers. Within one fan-out, the bus's own handler runs before the links. The warning "lost" is
// printed only when no handler completes.
TEST_F(AbstractBusTest, FaultsReachTheBusAndEveryLinkAndOnlyAnUnheardOneIsAWarning) {
    const struct {
        const char* name;
        Handler own;
        std::vector<Handler> links;
        Log heard;
        bool warned;
    } cases[] = {
        {"all hear, past a failing link",
         Handler::records,
         {Handler::throws, Handler::none, Handler::records},
         {"bus error lost", "link 2 error lost"},
         false},
        {"links alone", Handler::none, {Handler::records}, {"link 0 error lost"}, false},
        {"every handler fails", Handler::throws, {Handler::throws}, {}, true},
        {"nobody listens", Handler::none, {Handler::none}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Log heard;
        FakeBus faulty(heard);
        // For Handler::none this returns an empty function, so the if at the next step leaves
        // OnError unset.
        auto make = [&](Handler kind, const std::string& name) -> TBusMessageEvent {
            if (kind == Handler::none) return {};
            if (kind == Handler::throws)
                return [](TAbstractBus*, const QString&) { throw std::runtime_error("handler"); };
            // Captures heard and faulty by reference; both outlive the handler within the loop
            // body.
            return [&, name](TAbstractBus* sender, const QString& message) {
                EXPECT_EQ(sender, &faulty);
                heard.push_back(name + " error " + message.toStdString());
            };
        };
        // OnError takes only the message, so this wrapper supplies the bus as the sender.
        if (TBusMessageEvent own = make(c.own, "bus"))
            faulty.OnError = [own, &faulty](const QString& message) { own(&faulty, message); };
        std::vector<std::unique_ptr<TBusLink>> links;
        for (size_t i = 0; i < c.links.size(); ++i) {
            links.push_back(std::make_unique<TBusLink>());
            links.back()->OnError = make(c.links[i], "link " + std::to_string(i));
            faulty.AddLink(links.back().get());
        }
        // Installed only after setup, so only what Fault prints is captured.
        WarningCapture warnings;
        faulty.Fault(QStringLiteral("lost"));
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(warnings.lines, c.warned ? Log{"lost"} : Log{});
        // links is destroyed before faulty, so the bus must drop its pointers to the links first
        // or it would hold dangling entries.
        for (auto& link : links) faulty.RemoveLink(link.get());
    }
}

}  // namespace
}  // namespace kalmor
