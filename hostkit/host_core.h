// What a host and its objects share: the state, the fault rules, the counts and the retired
// objects. Owned jointly by the Host and every live object, so an object that outlives its Host
// still answers from the state it was made with. Not part of the kit's interface.
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

#include "hostkit/faults.h"
#include "hostkit/host_state.h"
#include "hostkit/kit_object.h"

namespace hostkit {

class HostCore {
  public:
    HostCore() = default;
    ~HostCore();
    HostCore(const HostCore&) = delete;
    HostCore& operator=(const HostCore&) = delete;

    // Takes over a released object; it is freed with the core, or once kRetiredKept objects
    // were retired after it.
    void Retire(KitObject* object);

    HostState state;
    FaultTable faults;
    std::array<std::atomic<int32_t>, kKindCount> live{};
    std::atomic<uint32_t> made{0};

  private:
    std::mutex retired_lock_;
    std::deque<KitObject*> retired_;  // oldest first
};

// The kit object behind an interface pointer, without a reference of its own; null for an
// object that is not the kit's. Released objects are returned too (refs() is then 0).
KitObject* kit_object_of(IUnknown* object);

}  // namespace hostkit
