#pragma once

// Fixtures and packet helpers shared by the tests of the output module families.

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "family_test_util.h"
#include "model/kalmor.h"
#include "model/module.h"
#include "model/module_type.h"
#include "support/test_module.h"

namespace kalmor::test {

// A manager with button modules at 03 (KXBTN8) and 05 (KXBPA6, second generation) as initiators;
// the module under test is added by the test.
class InitiatorsFixture : public ::testing::Test {
protected:
    InitiatorsFixture() {
        buttons3 = Add(TModuleType::KXBTN8, 0x03);
        buttons5 = Add(TModuleType::KXBPA6, 0x05);
    }
    TModule* Add(TModuleType type, std::uint8_t address, int build = 0) {
        std::unique_ptr<TModule> module = CreateModuleOfType(type);
        module->SetBuild(build);
        module->SetAddress(address);
        return manager.Modules().Add(std::move(module));
    }
    static TChannel* Ch(const TModule* module, int i) { return module->Channels().Items(i); }

    // Sixteen more KXBTN8 from the address on, for tables filled to their capacity.
    void AddSixteenButtonModules(std::uint8_t first) {
        for (int a = first; a < first + 16; ++a)
            Add(TModuleType::KXBTN8, static_cast<std::uint8_t>(a));
    }
    // The n-th button of the modules from the address on (eight per module).
    TChannel* ButtonFrom(std::uint8_t first, int n) const {
        return Ch(manager.Modules().FindByAddress(static_cast<std::uint8_t>(first + n / 8)), n % 8);
    }

    TKalmor manager;
    TModule* buttons3;
    TModule* buttons5;
};

// A module at 10h whose channels (up to N) count their change notifications.
template <int N>
class ChannelStatusFixture : public ::testing::Test {
protected:
    void Use(TModuleType type) {
        module = Create(type);
        module->SetAddress(0x10);
        for (int i = 0; i < module->Channels().Count(); ++i)
            module->Channels().Items(i)->OnChange = [this, i](TChannel*) { ++notified[i]; };
    }
    void Receive(const Bytes& data) { module->HandlePacket(FromWire(MakePacket(0x10, data))); }

    std::unique_ptr<TModule> module;
    int notified[N] = {};
};

// A module of the type at 0Bh, starting with build 0777h and serial 0555h, after it has received
// a packet with the data as a transport delivers it (the checksum and end byte follow the data).
inline std::unique_ptr<TModule> AfterTypeReply(TModuleType type, const Bytes& data) {
    std::unique_ptr<TModule> module = Create(type);
    module->SetAddress(0x0B);
    module->SetBuild(0x0777);
    module->SetSerial(0x0555);
    module->HandlePacket(FromWire(MakePacket(0x0B, data)));
    return module;
}

}  // namespace kalmor::test
