#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QStringList>

namespace kalmor {

class TKalmor;
class TModule;

// An ordered list of modules. The list of a manager owns its modules and makes them members of
// that manager; a list without a manager (a selection) only refers to modules owned elsewhere.
class TModules {
public:
    explicit TModules(TKalmor* manager = nullptr) : manager_(manager) {}
    TModules(const TModules&) = delete;
    TModules& operator=(const TModules&) = delete;
    // A manager's list frees its modules.
    ~TModules();

    TKalmor* Manager() const { return manager_; }
    bool Owns() const { return manager_ != nullptr; }
    int Count() const { return static_cast<int>(items_.size()); }
    // Throws ERangeError outside 0..Count-1.
    TModule* Items(int index) const;
    bool Contains(const TModule* module) const;

    // A manager's list: takes the module (unless already in it), which joins the manager; a
    // module of another manager leaves that one first. The manager's listeners hear of it once
    // it is in. Returns the module.
    TModule* Add(std::unique_ptr<TModule> module);
    // A selection: appends a module owned elsewhere unless it is in the list. On a manager's
    // list it only accepts a module the list already holds (throws std::logic_error otherwise:
    // that list must be handed ownership).
    void Add(TModule* module);
    // Takes the module out without freeing it. From a manager's list the module leaves the
    // manager and the caller gets ownership (null when a listener of the removal took it first);
    // from a selection the result is null. The manager's listeners hear of it before it goes.
    std::unique_ptr<TModule> Remove(TModule* module);
    // Takes the module out and frees it. On a selection the module is freed by the manager's
    // list that owns it; a module without a manager is only taken out.
    void Delete(TModule* module);
    // Empties the list; a manager's list frees the modules, telling its listeners of each.
    void Clear();

    void ClearDetected();
    // The first module with the address; null if none.
    TModule* FindByAddress(std::uint8_t address) const;
    // A member of a manager's list tells it that its address changed.
    void AddressChanged() { indexed_ = false; }
    bool HasDuplicateAddress(std::uint8_t address) const;

    std::vector<TModule*>::const_iterator begin() const { return items_.begin(); }
    std::vector<TModule*>::const_iterator end() const { return items_.end(); }

private:
    friend class TModule;
    // A module being freed or leaving its manager drops out of the list without being freed.
    void Forget(const TModule* module);

    void Changed() { indexed_ = false; }

    TKalmor* manager_;
    std::vector<TModule*> items_;
    // A manager's list: the first module per address, rebuilt after a change. Decoding a project
    // looks up an address for every action it reads.
    mutable std::array<TModule*, 256> byAddress_{};
    mutable bool indexed_ = false;
};

// A module on address FF or sharing its address with another: a project that cannot be
// synchronised until it is mended, as transfers would reach the wrong module.
bool HasAddressWarnings(const TModules& modules);
// The same as one line per fault, in address order, each naming the modules concerned.
QStringList AddressWarnings(const TModules& modules);

// The lowest address from 01 up that no module of the list has; 256 when 01..FF are all taken.
int FirstFreeAddress(const TModules& modules);

}  // namespace kalmor
