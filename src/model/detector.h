#pragma once

#include <functional>
#include <memory>

#include "bus/bus_link.h"

namespace kalmor {

class TAbstractBus;
class TChannel;
class TKalmor;
class TModule;
class TPacket;

// Lets the user choose a channel by pressing or switching it instead of hunting through a list:
// while Active, status from modules the project knows becomes OnDetect calls for their channels.
class TDetector {
public:
    // Listens to the project's bus of this moment, if it has one.
    explicit TDetector(TKalmor* project);
    TDetector(const TDetector&) = delete;
    TDetector& operator=(const TDetector&) = delete;
    // Stops listening on the bus it registered with (not whatever bus is current now).
    ~TDetector();

    bool Active() const { return active_; }
    void SetActive(bool active) { active_ = active; }

    std::function<void(TModule* module, TChannel* channel)> OnDetect;

private:
    void HandlePacket(const TPacket& packet);
    void Detach();

    TKalmor* project_;
    TAbstractBus* bus_ = nullptr;
    std::unique_ptr<TBusLink> link_;
    bool active_ = false;
};

}  // namespace kalmor
