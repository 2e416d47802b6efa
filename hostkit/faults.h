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

const char* op_name(Op op);
/* The operation's name for messages: "Control.GetClientName", "Query.IFingerprintRequest", ...;
   "?" for a value out of range. The text is static. */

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
    /* Appends a copy of fault to op's rules, after those already there. An op out of range is
       ignored. */
    void Clear(Op op);
    /* Drops op's rules; its call count stays. An op out of range is ignored. */
    void Clear();
    /* Drops every rule; the call counts stay. */
    Decision Decide(Op op, std::u16string_view target, std::u16string_view also = {});
    /* Counts the call and decides it. target is the object's key (empty for none), also a
       second key the call is about (empty for none). A rule catches the call when its own
       target is empty or equals target or a non-empty also; a caught rule still skipping, or
       with no failing calls left, lets the call on to the next rule. The first rule that fires
       gives its result and output switches and uses up one of its calls; with none, the
       decision is S_OK as usual. An op out of range is neither counted nor caught. */
    uint32_t calls(Op op) const;
    /* Calls of op decided since the table was made or ResetCalls, caught or not; 0 for an op
       out of range. */
    void ResetCalls();
    /* Sets every call count to 0. The rules keep what they have used up of skip and count. */

  private:
    std::array<std::vector<Fault>, kOpCount> rules_;
    std::array<uint32_t, kOpCount> calls_{};
};

}  // namespace hostkit
