#pragma once

// A module played by a script on the far side of a recording transport: it answers the memory
// requests the transfer engine sends from an image of its own, and the type request when it has
// a type answer, at once and in order, with no real time involved. Tests make it lose replies, keep
// bytes that ignore writes or stay silent.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QString>

#include "bus/command_names.h"
#include "bus/packet.h"
#include "model/kalmor.h"
#include "model/module.h"
#include "model/module_type.h"
#include "support/test_module.h"

namespace kalmor::test {

// The data bytes of a packet as upper-case hex, blank separated ("C9 00 04").
inline std::string HexData(const TPacket& packet) {
    QStringList bytes;
    for (int i = 0; i < packet.DataSize(); ++i)
        bytes << QStringLiteral("%1").arg(packet.Data(i), 2, 16, QLatin1Char('0')).toUpper();
    return bytes.join(' ').toStdString();
}

inline std::vector<std::string> HexRequests(const std::vector<TPacket>& packets, size_t from = 0) {
    std::vector<std::string> result;
    for (size_t i = from; i < packets.size(); ++i) result.push_back(HexData(packets[i]));
    return result;
}

// A module-type answer's data after the command: the type code, then the build where the
// push-button family reads it (data bytes 5 and 6).
inline std::vector<std::uint8_t> ButtonsTypeAnswer(int build,
                                                   TModuleType type = TModuleType::KXBTN8) {
    return {static_cast<std::uint8_t>(Ordinal(type) + 1),
            0,
            0,
            0,
            static_cast<std::uint8_t>(build >> 8),
            static_cast<std::uint8_t>(build & 0xFF)};
}

// An image whose bytes all differ from their neighbours, another for each seed.
inline std::vector<std::uint8_t> BytePattern(int size, int seed) {
    std::vector<std::uint8_t> bytes(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<std::uint8_t>(i * 7 + seed);
    return bytes;
}

class ScriptedModule {
public:
    ScriptedModule(TRecordingBus& bus, std::uint8_t address, std::vector<std::uint8_t> image)
        : memory(std::move(image)), bus_(bus), address_(address) {}

    // Answers the requests sent so far and those its answers cause, until none is left or it
    // has answered `limit` of them.
    void Run(size_t limit = SIZE_MAX) {
        for (size_t answered = 0; next_ < bus_.sent.size() && answered < limit; ++answered) {
            const TPacket request = bus_.sent[next_++].Clone();
            if (silent) continue;
            for (const TPacket& reply : Answer(request)) {
                if (drop && drop(reply)) continue;
                Deliver(reply);
            }
        }
    }

    // Forgets the requests sent so far without answering them.
    void Skip() { next_ = bus_.sent.size(); }

    void Deliver(const TPacket& reply) { bus_.Receive(FromWire(reply)); }

    TPacket Data(int index, std::uint8_t value) const {
        return MakePacket(address_, {cmd::kMemoryData, Hi(index), Lo(index), value});
    }
    TPacket Block(int index) const {
        std::vector<std::uint8_t> data{cmd::kMemoryBlock, Hi(index), Lo(index)};
        for (int i = 0; i < 4; ++i) data.push_back(At(index + i));
        return MakePacket(address_, data);
    }

    std::vector<std::uint8_t> memory;
    // The data of its module-type answer after the command byte; empty: no answer.
    std::vector<std::uint8_t> typeData;
    std::set<int> stuck;  // bytes that keep their value whatever is written
    bool silent = false;
    std::function<bool(const TPacket& reply)> drop;

private:
    static std::uint8_t Hi(int index) { return static_cast<std::uint8_t>(index >> 8); }
    static std::uint8_t Lo(int index) { return static_cast<std::uint8_t>(index & 0xFF); }
    static int IndexOf(const TPacket& p) { return (p.Data(1) << 8) | p.Data(2); }

    std::uint8_t At(int index) const {
        return index < static_cast<int>(memory.size()) ? memory[static_cast<size_t>(index)] : 0xFF;
    }
    void Store(int index, std::uint8_t value) {
        if (index < static_cast<int>(memory.size()) && !stuck.count(index))
            memory[static_cast<size_t>(index)] = value;
    }

    std::vector<TPacket> Answer(const TPacket& request) {
        if (request.Address() != address_) return {};
        if (!request.HasCommand()) {
            // The data-less request of a scan: the module tells its type.
            if (!request.Rtr() || typeData.empty()) return {};
            std::vector<std::uint8_t> data{cmd::kModuleType};
            data.insert(data.end(), typeData.begin(), typeData.end());
            return {MakePacket(address_, data)};
        }
        const int index = IndexOf(request);
        switch (request.Command()) {
            case cmd::kReadMemory:
                return {Data(index, At(index))};
            case cmd::kReadMemoryBlock:
                return {Block(index)};
            case cmd::kMemoryDump: {
                std::vector<TPacket> blocks;
                for (int at = 0; at < static_cast<int>(memory.size()); at += 4)
                    blocks.push_back(Block(at));
                return blocks;
            }
            case cmd::kWriteMemory:
                Store(index, request.Data(3));
                return {};
            case cmd::kWriteMemoryBlock:
                for (int i = 0; i < 4; ++i) Store(index + i, request.Data(3 + i));
                return {Block(index)};
            default:
                return {};
        }
    }

    TRecordingBus& bus_;
    std::uint8_t address_;
    size_t next_ = 0;
};

// A manager on a recording transport with push-button modules answered by scripts: what the
// transfer tests run against.
class TScriptedInstallation {
public:
    static constexpr int kButtonsBuild = 0x0105;

    TScriptedInstallation() { manager.SetBus(&bus); }

    // A push-button module in the project (its image taken as the snapshot) and its counterpart
    // on the bus with another image; busBuild is the build the bus reports.
    TModule* AddButtons(std::uint8_t address, int seed, int busBuild = kButtonsBuild) {
        std::unique_ptr<TModule> created = CreateModuleOfType(TModuleType::KXBTN8);
        created->SetAddress(address);
        created->SetBuild(kButtonsBuild);
        TModule* module = manager.Modules().Add(std::move(created));
        module->Memory().TakeSnapshot();
        auto script = std::make_unique<ScriptedModule>(bus, address, BytePattern(128, seed));
        script->typeData = ButtonsTypeAnswer(busBuild);
        scripts.push_back(std::move(script));
        return module;
    }
    ScriptedModule& Script(int i) { return *scripts[static_cast<size_t>(i)]; }

    // No modules, no scripts, nothing sent, no errors: for the next case of a table.
    void Empty() {
        for (TModule* m : std::vector<TModule*>(manager.Modules().begin(), manager.Modules().end()))
            manager.Modules().Delete(m);
        scripts.clear();
        bus.sent.clear();
        manager.Errors().clear();
    }

    TKalmor manager;
    TRecordingBus bus;
    std::vector<std::unique_ptr<ScriptedModule>> scripts;
};

}  // namespace kalmor::test
