// Failure injection: every host operation the module can call, and the rules that make a call
// of one fail (or succeed oddly) instead of answering from the host state.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/hresult.h"

namespace hostkit {

// One entry per method of every host interface, GetHelper split by kind, and one per
// interface a QueryInterface can ask for (IUnknown itself always answers).
enum class Op : uint32_t {
    kControlGetClientName,
    kControlGetOptions,
    kControlGetCounterHelper,     // GetHelper(ZELT_HELPER_COUNTER)
    kControlGetIdentityHelper,    // GetHelper(ZELT_HELPER_IDENTITY)
    kControlGetLocalCacheHelper,  // GetHelper(ZELT_HELPER_LOCAL_CACHE)
    kOptionsGetProxyHost,
    kOptionsGetProxyPort,
    kOptionsGetLocalCacheFlags,
    kHelperGetClientIdentity,
    kHelperGetUserIdentity,
    kCredentialsGetProxyUser,
    kCredentialsGetProxyPassword,
    kCounterGetCount,
    kCacheHasDisc,
    kCacheGetList,
    kCacheDeleteList,
    kCacheStoreList,
    kListRemoveEntry,
    kListGetDate,
    kListGetCount,
    kListGetEntry,
    kEntryGetWorkOrderId,
    kEntryGetPriority,
    kEntryGetLifetimeCount,
    kEntryGetLifetimeUnit,
    kRequestGetGeneratorName,
    kRequestGetGeneratorVersion,
    kRequestGetTrackNumber,
    kRequestGetParameters,
    kKeyGetTrackNumber,
    kDiscGetMediaId,
    kDiscGetMui,
    kDiscGetDiscKey,
    kDiscStatusGetSkipFlag,
    kQueryControl,
    kQueryOptions,
    kQueryHelper,
    kQueryProxyCredentials,
    kQueryCounter,
    kQueryLocalCache,
    kQueryCacheList,
    kQueryCacheEntry,
    kQueryFingerprintRequest,
    kQueryCacheEntryKey,
    kQueryDisc,
    kQueryDiscStatus,
    kCount
};

inline constexpr uint32_t kOpCount = static_cast<uint32_t>(Op::kCount);

// "Control.GetClientName", "Query.IFingerprintRequest", ...; "?" for a value out of range.
const char* op_name(Op op);

inline constexpr uint32_t kFaultAlways = 0xFFFFFFFFu;

// What a rule does to the calls it catches. A failing result leaves text and interface outputs
// null (and scalars untouched unless fill_output); a succeeding result is answered as usual but
// returned instead of S_OK, or with empty_output the outputs are left null (texts and
// interfaces) or 0 (scalars).
struct Fault {
    HRESULT result = E_FAIL;
    bool empty_output = false;
    // With a failing result, scalar outputs still get the value a success would have given,
    // so a caller that reads them without looking at the result is caught.
    bool fill_output = false;
    // Only calls about this key: the disc key for discs, cache lists and the local cache's
    // operations (of the disc or key they are given); the work order id for entries and their
    // views, and for RemoveEntry and GetEntry also the id removed or of the entry asked for.
    // Empty catches every call; a key never catches objects without one (control, options,
    // helpers).
    std::u16string target{};
    uint32_t skip = 0;              // caught calls let through before the first failing one
    uint32_t count = kFaultAlways;  // failing calls after that
};

// How one call is to be answered.
struct Decision {
    HRESULT result = S_OK;
    bool empty_output = false;
    bool fill_output = false;

    bool failed() const { return FAILED(result); }
};

// Rules per operation and the number of calls of each. Each rule counts the calls that reach
// it; the first rule that fires decides and later rules do not see the call.
class FaultTable {
  public:
    void Add(Op op, const Fault& fault);
    void Clear(Op op);
    void Clear();
    // Counts the call and decides it; target is the object's key (empty for none), also a
    // second key the call is about.
    Decision Decide(Op op, std::u16string_view target, std::u16string_view also = {});
    uint32_t calls(Op op) const;
    void ResetCalls();

  private:
    std::array<std::vector<Fault>, kOpCount> rules_;
    std::array<uint32_t, kOpCount> calls_{};
};

}  // namespace hostkit
