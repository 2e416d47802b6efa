/*
 * Decides how a host call is answered: rules sit in one list per operation, are tried in the order
 * added, and the first that fires fills the Decision. Each rule carries its own remaining skip and
 * count, which Decide uses up as calls arrive. An Op out of range touches no array: adding does
 * nothing and lookups give a default.
 */
#include "hostkit/faults.h"

namespace hostkit {

namespace {

// Names are matched to Op by position alone, so a new operation needs its name at the same place;
// a table that is too short still compiles and ends in null pointers.
constexpr const char* kOpNames[kOpCount] = {
    "Control.GetClientName",
    "Control.GetOptions",
    "Control.GetHelper(counter)",
    "Control.GetHelper(identity)",
    "Control.GetHelper(local cache)",
    "Options.GetProxyHost",
    "Options.GetProxyPort",
    "Options.GetLocalCacheFlags",
    "Helper.GetClientIdentity",
    "Helper.GetUserIdentity",
    "Credentials.GetProxyUser",
    "Credentials.GetProxyPassword",
    "Counter.GetCount",
    "Cache.HasDisc",
    "Cache.GetList",
    "Cache.DeleteList",
    "Cache.StoreList",
    "List.RemoveEntry",
    "List.GetDate",
    "List.GetCount",
    "List.GetEntry",
    "Entry.GetWorkOrderId",
    "Entry.GetPriority",
    "Entry.GetLifetimeCount",
    "Entry.GetLifetimeUnit",
    "Request.GetGeneratorName",
    "Request.GetGeneratorVersion",
    "Request.GetTrackNumber",
    "Request.GetParameters",
    "Key.GetTrackNumber",
    "Disc.GetMediaId",
    "Disc.GetMui",
    "Disc.GetDiscKey",
    "DiscStatus.GetSkipFlag",
    "Query.IHostControl",
    "Query.IHostOptions",
    "Query.IHostHelper",
    "Query.IHostProxyCredentials",
    "Query.IHostCounter",
    "Query.ILocalCache",
    "Query.ILocalCacheList",
    "Query.ILocalCacheEntry",
    "Query.IFingerprintRequest",
    "Query.ICacheEntryKey",
    "Query.IHostDisc",
    "Query.IHostDiscStatus",
};

uint32_t index_of(Op op) {
    return static_cast<uint32_t>(op);
}

}  // namespace

const char* op_name(Op op) {
    return index_of(op) < kOpCount ? kOpNames[index_of(op)] : "?";
}

void FaultTable::Add(Op op, const Fault& fault) {
    if (index_of(op) < kOpCount) {
        rules_[index_of(op)].push_back(fault);
    }
}

void FaultTable::Clear(Op op) {
    if (index_of(op) < kOpCount) {
        rules_[index_of(op)].clear();
    }
}

void FaultTable::Clear() {
    for (std::vector<Fault>& rules : rules_) {
        rules.clear();
    }
}

Decision FaultTable::Decide(Op op, std::u16string_view target, std::u16string_view also) {
    Decision decision;
    if (index_of(op) >= kOpCount) {
        return decision;
    }
    ++calls_[index_of(op)];
    for (Fault& rule : rules_[index_of(op)]) {
        // A targeted rule passes over a call unless one of the two keys matches: a rule for wo-3
        // catches target disc-1 with also wo-3. A call passed over here uses up none of the rule's
        // skip or count.
        if (!rule.target.empty() && rule.target != target &&
            (also.empty() || rule.target != also)) {
            continue;
        }
        // With skip 2 and count 1, the first two matching calls pass, the third fails and later
        // ones pass again. A call let through is still offered to the rules after this one.
        if (rule.skip > 0) {
            --rule.skip;
            continue;
        }
        if (rule.count == 0) {
            continue;
        }
        // kFaultAlways is a marker and must not be counted down, or the rule would become a finite
        // one.
        if (rule.count != kFaultAlways) {
            --rule.count;
        }
        decision.result = rule.result;
        decision.empty_output = rule.empty_output;
        decision.fill_output = rule.fill_output;
        return decision;
    }
    return decision;
}

uint32_t FaultTable::calls(Op op) const {
    return index_of(op) < kOpCount ? calls_[index_of(op)] : 0;
}

void FaultTable::ResetCalls() {
    calls_.fill(0);
}

}  // namespace hostkit
