#pragma once

// Helpers shared by the tests of the module families.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/channel.h"
#include "model/channel_action.h"
#include "model/module.h"
#include "model/module_type.h"

namespace kalmor::test {

using Bytes = std::vector<std::uint8_t>;

// A module of the type made the one permitted way, as its class T (null if it is not one).
template <typename T = TModule>
std::unique_ptr<T> Create(TModuleType type) {
    std::unique_ptr<TModule> module = CreateModuleOfType(type);
    if (dynamic_cast<T*>(module.get()) == nullptr) return nullptr;
    return std::unique_ptr<T>(static_cast<T*>(module.release()));
}

inline Bytes ImageBytes(const TModule& module, int first, int count) {
    const Bytes& all = module.Memory().Working();
    return Bytes(all.begin() + first, all.begin() + first + count);
}

inline void Patch(TModule& module, int first, const Bytes& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
        module.Memory().SetBytes(first + static_cast<int>(i), bytes[i]);
}

// The bytes of a text followed by the given tail. Sized once and filled: GCC 12 at -O3 reports
// the growing insert's move of a short text as out of bounds (-Warray-bounds).
inline Bytes Text(const std::string& text, const Bytes& tail = {}) {
    Bytes bytes(text.size() + tail.size());
    const auto end = std::copy(text.begin(), text.end(), bytes.begin());
    std::copy(tail.begin(), tail.end(), end);
    return bytes;
}

inline Bytes Repeat(std::uint8_t value, int count) {
    return Bytes(static_cast<size_t>(count), value);
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// "AA:MM code p1 p2 p3" (initiator module address and mask in hex) for each action of which the
// channel is the subject, in list order.
inline std::vector<std::string> SubjectActions(const TChannel& subject) {
    std::vector<std::string> out;
    for (const TChannelAction* a : subject.Actions()) {
        if (a->Subject() != &subject) continue;
        out.push_back(QStringLiteral("%1:%2 %3 %4 %5 %6")
                          .arg(a->Initiator()->Module()->Address(), 2, 16, QLatin1Char('0'))
                          .arg(a->Initiator()->Mask(), 2, 16, QLatin1Char('0'))
                          .arg(a->Code())
                          .arg(a->Param1())
                          .arg(a->Param2())
                          .arg(a->Param3())
                          .toUpper()
                          .toStdString());
    }
    return out;
}

}  // namespace kalmor::test
