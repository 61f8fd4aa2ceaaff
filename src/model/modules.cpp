#include "model/modules.h"

#include <algorithm>
#include <stdexcept>

#include "bus/hex.h"
#include "model/address_warning.h"
#include "model/errors.h"
#include "model/kalmor.h"
#include "model/module.h"

namespace kalmor {

TModules::~TModules() {
    Clear();
}

TModule* TModules::Items(int index) const {
    if (index < 0 || index >= Count()) throw ERangeError("Module index out of bounds");
    return items_[static_cast<size_t>(index)];
}

bool TModules::Contains(const TModule* module) const {
    return std::find(items_.begin(), items_.end(), module) != items_.end();
}

TModule* TModules::Add(std::unique_ptr<TModule> module) {
    if (!module) return nullptr;
    if (!Owns()) throw std::logic_error("A selection of modules cannot own a module");
    TModule* raw = module.release();
    if (Contains(raw)) return raw;  // already ours: keep the one owner
    items_.push_back(raw);
    Changed();
    raw->SetKalmor(manager_);  // leaves a previous manager's list first
    manager_->NotifyModuleAdded(raw);
    return raw;
}

void TModules::Add(TModule* module) {
    if (module == nullptr || Contains(module)) return;
    if (Owns()) throw std::logic_error("A manager's module list must be handed ownership");
    items_.push_back(module);
    Changed();
}

std::unique_ptr<TModule> TModules::Remove(TModule* module) {
    if (!Contains(module)) return nullptr;
    if (Owns()) manager_->NotifyModuleRemoving(module);
    // Looked up again: a listener may have edited the list, or taken this module already.
    auto it = std::find(items_.begin(), items_.end(), module);
    if (it == items_.end()) return nullptr;
    items_.erase(it);
    Changed();
    if (!Owns()) return nullptr;
    module->SetKalmor(nullptr);
    return std::unique_ptr<TModule>(module);
}

void TModules::Delete(TModule* module) {
    if (Owns()) {
        Remove(module);  // the returned owner frees it
        return;
    }
    if (!Contains(module)) return;
    Forget(module);
    if (TKalmor* owner = module->Kalmor()) owner->Modules().Delete(module);
}

void TModules::Clear() {
    if (!Owns()) {
        items_.clear();
        Changed();
        return;
    }
    // One at a time: each is announced while whole and freed before the next is announced, so
    // the actions it takes with it are reported on modules that are still listed.
    while (!items_.empty()) {
        TModule* module = items_.front();
        manager_->NotifyModuleRemoving(module);
        if (!Contains(module)) continue;  // a listener took it already
        Forget(module);
        delete module;
    }
}

void TModules::Forget(const TModule* module) {
    std::erase(items_, module);
    Changed();
}

void TModules::ClearDetected() {
    for (TModule* module : items_) module->SetDetected(false);
}

TModule* TModules::FindByAddress(std::uint8_t address) const {
    // A selection is not told of address changes: it looks every time.
    if (!Owns()) {
        for (TModule* module : items_) {
            if (module->Address() == address) return module;
        }
        return nullptr;
    }
    if (!indexed_) {
        byAddress_.fill(nullptr);
        for (auto it = items_.rbegin(); it != items_.rend(); ++it)
            byAddress_[(*it)->Address()] = *it;
        indexed_ = true;
    }
    return byAddress_[address];
}

bool HasAddressWarnings(const TModules& modules) {
    std::array<int, 256> counts{};
    for (const TModule* module : modules) {
        if (module->Address() == kForbiddenAddress || ++counts[module->Address()] > 1) return true;
    }
    return false;
}

QStringList AddressWarnings(const TModules& modules) {
    // Captions only of the modules a warning names: most projects have none.
    std::array<int, 256> counts{};
    for (const TModule* module : modules) ++counts[module->Address()];
    std::array<QStringList, 256> byAddress;
    for (const TModule* module : modules) {
        const std::uint8_t address = module->Address();
        if (counts[address] > 1 || address == kForbiddenAddress)
            byAddress[address] << module->FullCaption();
    }
    QStringList warnings;
    for (int address = 0; address < 0x100; ++address) {
        const QStringList& names = byAddress[static_cast<size_t>(address)];
        if (names.size() > 1)
            warnings << QStringLiteral("%1 modules share address %2: %3.")
                            .arg(names.size())
                            .arg(Hex(address, 2), names.join(QStringLiteral(", ")));
    }
    for (const QString& name : byAddress[kForbiddenAddress])
        warnings
            << QStringLiteral("Module %1 is on address FF, which no module may have.").arg(name);
    return warnings;
}

bool TModules::HasDuplicateAddress(std::uint8_t address) const {
    return std::count_if(items_.begin(), items_.end(), [address](const TModule* module) {
               return module->Address() == address;
           }) > 1;
}

int FirstFreeAddress(const TModules& modules) {
    int address = 1;
    while (address <= 0xFF && modules.FindByAddress(static_cast<std::uint8_t>(address)) != nullptr)
        ++address;
    return address;
}

}  // namespace kalmor
