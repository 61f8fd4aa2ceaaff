#pragma once

// The far end of a pseudo-terminal, played by a serial test: it plays the bus interface to a
// TSerialBus opened on Path(), records every frame written to it and writes bytes back.

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <QString>

#include "bus/packet.h"
#include "bus/packet_parser.h"

namespace kalmor::test {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

inline Bytes WireBytes(const TPacket& packet) {
    TPacket copy = packet.Clone();
    const TPacket::Frame& frame = copy.Encode();
    return Bytes(frame.begin(), frame.begin() + copy.Size());
}

// One frame as it reached the peer. The write happened between the two times: the pty was seen
// empty at notBefore and the frame was read at notAfter.
struct WireFrame {
    Bytes bytes;
    Clock::time_point notBefore;
    Clock::time_point notAfter;
};

class PtyPeer {
public:
    PtyPeer() {
        char name[256] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        path_ = QString::fromLocal8Bit(name);
        termios settings{};
        tcgetattr(master_, &settings);
        cfmakeraw(&settings);
        tcsetattr(master_, TCSANOW, &settings);
        // Our own descriptor of the slave side keeps the pty alive while the port is closed.
        reader_ = std::thread([this] { ReadLoop(); });
    }

    ~PtyPeer() {
        StopReading();
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }

    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    const QString& Path() const { return path_; }

    void Write(const Bytes& bytes) {
        if (write(master_, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            throw std::runtime_error("pty write failed");
    }

    // The interface goes away: the port's reads and writes fail from now on.
    void Hangup() {
        StopReading();
        close(master_);
        master_ = -1;
        close(slave_);
        slave_ = -1;
    }

    std::vector<WireFrame> Frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }

    std::vector<Bytes> FrameBytes() const {
        std::vector<Bytes> result;
        for (const WireFrame& frame : Frames()) result.push_back(frame.bytes);
        return result;
    }

    size_t FrameCount() const {
        std::lock_guard lock(mutex_);
        return frames_.size();
    }

    // Blocks without running the event loop: for use inside a send callback, after the write.
    bool WaitForFrame(const Bytes& bytes, std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, timeout, [&] {
            for (const WireFrame& frame : frames_) {
                if (frame.bytes == bytes) return true;
            }
            return false;
        });
    }

    termios LineSettings() const {
        termios settings{};
        tcgetattr(slave_, &settings);
        return settings;
    }

private:
    void StopReading() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
    }

    void ReadLoop() {
        TPacketParser parser;
        Clock::time_point emptyAt = Clock::now();
        std::uint8_t buffer[1024];
        while (!stop_) {
            const Clock::time_point before = Clock::now();
            pollfd fd{master_, POLLIN, 0};
            const int ready = poll(&fd, 1, 1);
            if (ready == 0) {
                emptyAt = before;
                continue;
            }
            const ssize_t count = (fd.revents & POLLIN) ? read(master_, buffer, sizeof buffer) : -1;
            const Clock::time_point readAt = Clock::now();
            if (count <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            parser.Append(buffer, int(count));
            Record(parser, emptyAt, readAt);
        }
    }

    void Record(TPacketParser& parser, Clock::time_point emptyAt, Clock::time_point readAt) {
        for (;;) {
            std::optional<TPacket> packet;
            try {
                packet = parser.Extract();
            } catch (const std::exception&) {
                continue;  // a frame of unknown priority: not ours to judge here
            }
            if (!packet) return;
            {
                std::lock_guard lock(mutex_);
                frames_.push_back({WireBytes(*packet), emptyAt, readAt});
            }
            arrived_.notify_all();
        }
    }

    int master_ = -1;
    int slave_ = -1;
    QString path_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<WireFrame> frames_;
    std::thread reader_;
};

}  // namespace kalmor::test
