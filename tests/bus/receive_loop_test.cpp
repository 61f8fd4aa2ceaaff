/*
 * Feeds byte streams through ReceiveAll from an in-memory QBuffer and checks which packet
 * addresses come out and which faults are reported. Receiver runs each step inside a guard that
 * records the exception text instead of letting it escape. It records each delivered packet's
 * address before handing the packet to an optional listener. The cases are a stream larger than
 * the parser holds, a bad frame or throwing listener ahead of good frames, and a frame split
 * across read pieces.
 */
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include <QBuffer>

#include "bus/packet.h"
#include "bus/packet_parser.h"
#include "bus/receive_loop.h"

namespace kalmor {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Frame(std::uint8_t address, std::uint8_t priorityByte = 0xF8) {
    Bytes frame = {0x0F, priorityByte, address, 0x01, 0x0E, 0x00, 0x04};
    // Byte 5 is the checksum of the first four bytes, so only the priority byte can make the frame
    // fail; 0xF0 is the value used below for a rejected one.
    frame[5] = Checksum(frame.data(), 4);
    return frame;
}

// Runs the receive loop over what a device holds, collecting packets and reported faults.
struct Receiver {
    std::vector<int> addresses;
    std::vector<std::string> errors;
    // Runs after the address is recorded, so when it throws the address is already in addresses
    // and only an error entry is added.
    std::function<void(const TPacket&)> listener;
    TPacketParser parser;

    void Receive(const Bytes& bytes, int pieceSize) {
        QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        QBuffer device(&data);
        device.open(QIODevice::ReadOnly);
        // The first lambda is the guard each step runs in: an exception becomes an entry in errors
        // and reading goes on. The second receives each packet.
        ReceiveAll(
            device, parser, pieceSize,
            [this](const std::function<void()>& body) {
                try {
                    body();
                } catch (const std::exception& e) {
                    errors.push_back(e.what());
                }
            },
            [this](const TPacket& packet) {
                addresses.push_back(packet.Address());
                if (listener) listener(packet);
            });
    }
};

TEST(ReceiveLoopTest, ReadsEverythingWaitingInPieces) {
    // 400 frames are 2800 bytes: more than the parser holds, so only piecewise reading works.
    Bytes stream;
    std::vector<int> expected;
    for (int i = 0; i < 400; ++i) {
        const Bytes frame = Frame(std::uint8_t(i));
        stream.insert(stream.end(), frame.begin(), frame.end());
        // Addresses wrap through the uint8_t cast, so i & 0xFF is what the frame carries; for
        // example, i = 300 gives 44.
        expected.push_back(i & 0xFF);
    }
    Receiver receiver;
    // Pieces of up to 1024 bytes, so the 2800 bytes take three reads of 1024, 1024 and 752 bytes.
    receiver.Receive(stream, 1024);
    EXPECT_EQ(receiver.addresses, expected);
    EXPECT_TRUE(receiver.errors.empty());
}

TEST(ReceiveLoopTest, ARejectedFrameDoesNotHoldBackTheOnesBehindIt) {
    struct Case {
        const char* name;
        bool badPriority;     // frame 1 carries an unknown priority byte
        bool listenerThrows;  // the listener throws on frame 2
        std::vector<int> addresses;
        std::vector<std::string> errors;
    };
    // An unknown priority loses frame 1 with one error. A throwing listener has already recorded
    // address 2, so all three addresses appear.
    const Case cases[] = {
        {"unknown priority", true, false, {2, 3}, {"Invalid packet priority"}},
        {"listener throws", false, true, {1, 2, 3}, {"listener failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes chunk = Frame(1, c.badPriority ? 0xF0 : 0xF8);
        for (std::uint8_t address : {2, 3}) {
            const Bytes frame = Frame(address);
            chunk.insert(chunk.end(), frame.begin(), frame.end());
        }
        Receiver receiver;
        if (c.listenerThrows) {
            receiver.listener = [](const TPacket& p) {
                if (p.Address() == 2) throw std::runtime_error("listener failed");
            };
        }
        receiver.Receive(chunk, 1024);
        EXPECT_EQ(receiver.addresses, c.addresses);
        EXPECT_EQ(receiver.errors, c.errors);
    }
}

TEST(ReceiveLoopTest, AFrameSplitAcrossPiecesArrivesOnce) {
    const Bytes frame = Frame(7);
    Receiver receiver;
    // Pieces of 3 split the seven bytes into 3, 3 and 1; the packet may come out only after the
    // last byte, and only once.
    receiver.Receive(frame, 3);
    EXPECT_EQ(receiver.addresses, std::vector<int>{7});
}

}  // namespace
}  // namespace kalmor
