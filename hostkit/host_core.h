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
    /* Frees every retired object. */
    HostCore(const HostCore&) = delete;
    HostCore& operator=(const HostCore&) = delete;

    void Retire(KitObject* object);
    /* Takes over object, which has just had its last release: it stays allocated, answering
       calls as a misuse, until kRetiredKept objects were retired after it or the core goes,
       whichever comes first. Without memory to record it, it is never freed. Safe across
       threads. */

    HostState state;
    FaultTable faults;
    std::array<std::atomic<int32_t>, kKindCount> live{};
    std::atomic<uint32_t> made{0};

  private:
    std::mutex retired_lock_;
    std::deque<KitObject*> retired_;  // oldest first
};

KitObject* kit_object_of(IUnknown* object);
/* The kit object behind an interface pointer, without a reference of its own and without a
   call counted or a fault rule asked; null for null or an object that is not the kit's (it is
   asked through its QueryInterface for an interface only kit objects know). Released objects
   are returned too (refs() is then 0). */

}  // namespace hostkit
