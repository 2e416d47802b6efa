// A cache list (the module's working copy of one disc's requests) and its entries.
#include "hostkit/host_core.h"
#include "hostkit/hostkit_errors.h"
#include "hostkit/objects.h"
#include "hostkit/unknown_methods.h"
#include "platform/com/guid.h"

namespace hostkit {

// Serves one disc's request list and its entries to COM callers. The list object owns its
// CacheList, so removals here change that copy, and GetEntry wraps a copy of one element in a
// HostCacheEntry with the same core. Calls that reach Decide, or one of the Answer helpers, name
// themselves with an Op, and the decision's result code is what a successful call returns. Plain
// getters only supply a lambda that picks the field.
HostCacheList::HostCacheList(std::shared_ptr<HostCore> core, std::u16string disc_key,
                             CacheList list)
    : KitObject(std::move(core), Kind::kCacheList),
      disc_key_(std::move(disc_key)),
      list_(std::move(list)) {}

HOSTKIT_UNKNOWN_METHODS(HostCacheList)

void* HostCacheList::FindInterface(const IID& iid, Op* query) {
    // The Op is written only on a match, so a caller may read it only when the returned pointer is
    // not null.
    if (iid == IID_ILocalCacheList) {
        *query = Op::kQueryCacheList;
        return static_cast<ILocalCacheList*>(this);
    }
    return nullptr;
}

// An entry matches only when both order id and track agree. With entries (A, 1) and (A, 2),
// removing A with track 2 leaves (A, 1); a second identical entry would stay, since only the first
// match goes.
HRESULT HostCacheList::RemoveEntry(BSTR work_order_id, int32_t track) {
    if (!Usable()) {
        return E_UNEXPECTED;
    }
    // Building the strings can throw, and an exception must not cross the COM boundary, so each
    // one becomes a result code here.
    try {
        const std::u16string id = text_of(work_order_id);
        // Decided before the search, so a refused call leaves the list untouched and does not
        // reveal whether the entry exists.
        const Decision decision = Decide(Op::kListRemoveEntry, disc_key_, id);
        if (decision.failed()) {
            return decision.result;
        }
        for (auto it = list_.entries.begin(); it != list_.entries.end(); ++it) {
            if (it->work_order_id == id && it->track == track) {
                // erase invalidates the iterator, so the loop has to be left at once.
                list_.entries.erase(it);
                return decision.result;
            }
        }
        return kHostKitNotFound;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT HostCacheList::GetDate(BSTR* date) {
    // The spelled-out reference return type matters: without it the lambda would return a copy of
    // the string.
    return AnswerText(Op::kListGetDate, date,
                      [this]() -> const std::u16string& { return list_.date; });
}

HRESULT HostCacheList::GetCount(int32_t* count) {
    return AnswerValue(Op::kListGetCount, count,
                       [this] { return static_cast<int32_t>(list_.entries.size()); });
}

HRESULT HostCacheList::GetEntry(int32_t index, ILocalCacheEntry** entry) {
    // Cleared before any check, so every failing path leaves the caller with null.
    if (entry != nullptr) {
        *entry = nullptr;
    }
    if (!Usable()) {
        return E_UNEXPECTED;
    }
    // Indexes start at 1: with three entries, 3 picks element 2, while 0, -1 and 4 leave wanted
    // null. Testing the lower bound first keeps the subtraction from wrapping.
    const bool in_range = index >= 1 && static_cast<size_t>(index) <= list_.entries.size();
    const CacheEntry* wanted = in_range ? &list_.entries[static_cast<size_t>(index) - 1] : nullptr;
    // Runs even for a bad index or a null out pointer, then with an empty order id if no entry was
    // found. After it, a null pointer is reported first, then the decision, then the bad index.
    const Decision decision = Decide(
        Op::kListGetEntry, disc_key_,
        wanted != nullptr ? std::u16string_view(wanted->work_order_id) : std::u16string_view());
    if (entry == nullptr) {
        return E_POINTER;
    }
    if (decision.failed() || decision.empty_output) {
        return decision.result;
    }
    if (wanted == nullptr) {
        return E_INVALIDARG;
    }
    // wanted points into the vector, so the entries must not change before this copy is made.
    // Afterwards the new object no longer depends on the list.
    HostCacheEntry* made = make_object<HostCacheEntry>(core_ptr(), *wanted);
    if (made == nullptr) {
        return E_OUTOFMEMORY;
    }
    *entry = made;
    return decision.result;
}

HostCacheEntry::HostCacheEntry(std::shared_ptr<HostCore> core, CacheEntry entry)
    : KitObject(std::move(core), Kind::kCacheEntry), entry_(std::move(entry)) {}

HOSTKIT_UNKNOWN_METHODS(HostCacheEntry)

void* HostCacheEntry::FindInterface(const IID& iid, Op* query) {
    if (iid == IID_ILocalCacheEntry) {
        *query = Op::kQueryCacheEntry;
        return static_cast<ILocalCacheEntry*>(this);
    }
    if (iid == IID_IFingerprintRequest) {
        *query = Op::kQueryFingerprintRequest;
        return static_cast<IFingerprintRequest*>(this);
    }
    if (iid == IID_ICacheEntryKey) {
        *query = Op::kQueryCacheEntryKey;
        return static_cast<ICacheEntryKey*>(this);
    }
    return nullptr;
}

HRESULT HostCacheEntry::GetWorkOrderId(BSTR* work_order_id) {
    return AnswerText(Op::kEntryGetWorkOrderId, work_order_id,
                      [this]() -> const std::u16string& { return entry_.work_order_id; });
}

HRESULT HostCacheEntry::GetPriority(int32_t* priority) {
    return AnswerValue(Op::kEntryGetPriority, priority, [this] { return entry_.priority; });
}

HRESULT HostCacheEntry::GetLifetimeCount(int32_t* count) {
    return AnswerValue(Op::kEntryGetLifetimeCount, count, [this] { return entry_.lifetime_count; });
}

HRESULT HostCacheEntry::GetLifetimeUnit(BSTR* unit) {
    return AnswerText(Op::kEntryGetLifetimeUnit, unit,
                      [this]() -> const std::u16string& { return entry_.lifetime_unit; });
}

HRESULT HostCacheEntry::GetGeneratorName(BSTR* name) {
    return AnswerText(Op::kRequestGetGeneratorName, name,
                      [this]() -> const std::u16string& { return entry_.generator_name; });
}

HRESULT HostCacheEntry::GetGeneratorVersion(BSTR* version) {
    return AnswerText(Op::kRequestGetGeneratorVersion, version,
                      [this]() -> const std::u16string& { return entry_.generator_version; });
}

HRESULT HostCacheEntry::RequestTrackNumber(int32_t* track) {
    return AnswerValue(Op::kRequestGetTrackNumber, track, [this] { return entry_.track; });
}

HRESULT HostCacheEntry::GetParameters(BSTR* parameters) {
    return AnswerText(Op::kRequestGetParameters, parameters,
                      [this]() -> const std::u16string& { return entry_.parameters; });
}

HRESULT HostCacheEntry::KeyTrackNumber(int32_t* track) {
    // Gives the same field as RequestTrackNumber but under a different Op, so the two calls stay
    // distinguishable.
    return AnswerValue(Op::kKeyGetTrackNumber, track, [this] { return entry_.track; });
}

}  // namespace hostkit
