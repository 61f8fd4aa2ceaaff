#pragma once

// Helpers shared by the tests of the module families.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// The bytes of a text followed by the given tail.
inline Bytes Text(const std::string& text, const Bytes& tail = {}) {
    Bytes bytes(text.begin(), text.end());
    bytes.insert(bytes.end(), tail.begin(), tail.end());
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

}  // namespace kalmor::test
