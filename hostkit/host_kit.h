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

Fault absent(std::u16string_view target = {});
/* A rule that makes a view or helper absent: the query answers E_NOINTERFACE (for a GetHelper
   or GetOptions operation, the call does), only for objects of that key when target is not
   empty. */

class Host {
  public:
    Host();
    /* A host with an empty state, no fault rules and no calls counted. Throws std::bad_alloc
       only, like any container. */
    explicit Host(HostState state);
    /* The same with state taken over. */
    ~Host();
    /* Lets go of the state; objects still referenced keep it (and the fault rules) alive and
       go on answering from it. */
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    WOM_WUR uint32_t Load(const char* path);
    /* Replaces the state with the file's: host_state_load's codes, the state kept as it was on
       failure. Fault rules and call counts stay. */
    WOM_WUR uint32_t Save(const char* path) const;
    /* Writes the state as it is now: host_state_save's codes. */

    HostState& state();
    /* The live state: what objects answer from now on, and what StoreList and DeleteList
       changed. Objects already made keep their copies (discs, lists, entries). Valid as long as
       the host. */
    const HostState& state() const;
    /* The same, read-only. */

    ComPtr<HostControl> Control();
    /* A new control object holding its one reference; null only when memory runs out. */
    ComPtr<HostDisc> Disc(std::u16string_view key);
    /* A new disc object for the state's disc of that key, as MakeDisc makes it; null when the
       state has no such disc or memory runs out. */
    ComPtr<HostDisc> MakeDisc(const hostkit::Disc& disc);
    /* A new disc object with disc's key, media ID, MUI and skip flag, whether or not the state
       knows the disc; null only when memory runs out. */

    void AddFault(Op op, const Fault& fault);
    /* Adds a rule for the calls of op after those already there (FaultTable::Add). */
    void ClearFaults(Op op);
    /* Drops op's rules. */
    void ClearFaults();
    /* Drops every rule. */
    uint32_t calls(Op op) const;
    /* Calls of op on this host's objects since the host was made or ResetCalls, caught or not;
       0 for an op out of range. */
    void ResetCalls();
    /* Sets every call count to 0. */

    int32_t live_objects() const;
    /* Objects of this host referenced now, of every kind. */
    int32_t live_objects(Kind kind) const;
    /* Those of one kind; 0 for a kind out of range. */
    uint32_t objects_made() const;
    /* Objects of this host made in all, released or not. */

  private:
    std::shared_ptr<HostCore> core_;
};

}  // namespace hostkit
