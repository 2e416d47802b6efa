// The host kit: an in-memory host for the work order manager, for tests and command-line hosts.
//
//   hostkit::Host host;
//   if (host.Load("state.xml") != 0) ...             // or Host(HostState{...})
//   ComPtr<hostkit::HostControl> control = host.Control();
//   WomInitialize(control.get(), plugin_dir);          // the module keeps its own reference
//   ComPtr<hostkit::HostDisc> disc = host.Disc(u"disc-1");
//   WomCreateWorkOrder(&order, disc.get(), 1); ... WomShutdown();
//   host.Save("state.xml");                            // with the lists the module stored back
//
//   host.AddFault(hostkit::Op::kListGetEntry, {.result = E_FAIL, .skip = 2, .count = 1});
//   host.AddFault(hostkit::Op::kQueryFingerprintRequest, hostkit::absent(u"wo-3"));
//
// The Host owns the state; its objects (objects.h) read and change it and are counted: every
// object referenced now (process-wide, per host, per kind), and every call on a released one
// (kit_object.h). A Host may go before its objects; they keep what they need. One thread at a
// time uses a host and its objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "hostkit/faults.h"
#include "hostkit/host_state.h"
#include "hostkit/hostkit_errors.h"
#include "hostkit/objects.h"
#include "hostkit/state_file.h"
#include "platform/checked.h"
#include "platform/com/com_ptr.h"

namespace hostkit {

// A rule that makes a view or helper absent: the query answers E_NOINTERFACE (for a GetHelper
// or GetOptions operation, the call does), only for objects of that key when one is given.
Fault absent(std::u16string_view target = {});

class Host {
  public:
    // Throws std::bad_alloc only, like any container.
    Host();
    explicit Host(HostState state);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Replaces the state with the file's (host_state_load's codes; the state is kept on
    // failure). Fault rules and call counts stay.
    WOM_WUR uint32_t Load(const char* path);
    // Writes the state as it is now (host_state_save's codes).
    WOM_WUR uint32_t Save(const char* path) const;

    // The live state: what objects answer from now on, and what StoreList and DeleteList
    // changed. Objects already made keep their copies (discs, lists, entries).
    HostState& state();
    const HostState& state() const;

    // A new control object with one reference, the caller's; null only when memory runs out.
    ComPtr<HostControl> Control();
    // A new disc object for the state's disc of that key; null when there is none.
    ComPtr<HostDisc> Disc(std::u16string_view key);
    // A new disc object with these values, whether or not the state knows the disc.
    ComPtr<HostDisc> MakeDisc(const hostkit::Disc& disc);

    // Rules for the calls of one operation, in the order added (faults.h).
    void AddFault(Op op, const Fault& fault);
    void ClearFaults(Op op);
    void ClearFaults();
    // Calls of the operation since the host was made or ResetCalls, caught or not.
    uint32_t calls(Op op) const;
    void ResetCalls();

    // Objects of this host referenced now, all or of one kind, and objects made in all.
    int32_t live_objects() const;
    int32_t live_objects(Kind kind) const;
    uint32_t objects_made() const;

  private:
    std::shared_ptr<HostCore> core_;
};

}  // namespace hostkit
