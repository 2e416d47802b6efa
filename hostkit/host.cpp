/*
 * Builds the kit's control and disc objects and forwards the rest to one HostCore, which those
 * objects share. Because state, rules and counts live in that core, a change made through the Host
 * reaches objects already handed out. Only values an object copied when it was made stay as they
 * were.
 */
#include "hostkit/host_core.h"
#include "hostkit/host_kit.h"

namespace hostkit {

// skip and count keep their defaults, so the rule fires on the first matching call that reaches it
// and never runs out.
Fault absent(std::u16string_view target) {
    Fault fault;
    fault.result = E_NOINTERFACE;
    fault.target = std::u16string(target);
    return fault;
}

Host::Host() : core_(std::make_shared<HostCore>()) {}

Host::Host(HostState state) : Host() {
    core_->state = std::move(state);
}

Host::~Host() = default;

uint32_t Host::Load(const char* path) {
    return host_state_load(path, &core_->state);
}

uint32_t Host::Save(const char* path) const {
    return host_state_save(core_->state, path);
}

HostState& Host::state() {
    return core_->state;
}

const HostState& Host::state() const {
    return core_->state;
}

ComPtr<HostControl> Host::Control() {
    return ComPtr<HostControl>(make_object<HostControl>(core_));
}

ComPtr<HostDisc> Host::Disc(std::u16string_view key) {
    const hostkit::Disc* disc = core_->state.FindDisc(key);
    // The result can also be null for a known key, when MakeDisc finds no memory for the object.
    return disc == nullptr ? ComPtr<HostDisc>() : MakeDisc(*disc);
}

ComPtr<HostDisc> Host::MakeDisc(const hostkit::Disc& disc) {
    return ComPtr<HostDisc>(make_object<HostDisc>(core_, disc));
}

void Host::AddFault(Op op, const Fault& fault) {
    core_->faults.Add(op, fault);
}

void Host::ClearFaults(Op op) {
    core_->faults.Clear(op);
}

void Host::ClearFaults() {
    core_->faults.Clear();
}

uint32_t Host::calls(Op op) const {
    return core_->faults.calls(op);
}

void Host::ResetCalls() {
    core_->faults.ResetCalls();
}

int32_t Host::live_objects() const {
    int32_t total = 0;
    for (const std::atomic<int32_t>& count : core_->live) {
        total += count.load();
    }
    return total;
}

int32_t Host::live_objects(Kind kind) const {
    const auto index = static_cast<uint32_t>(kind);
    // Kind::kCount is itself out of range and gives 0.
    return index < kKindCount ? core_->live[index].load() : 0;
}

uint32_t Host::objects_made() const {
    return core_->made.load();
}

}  // namespace hostkit
