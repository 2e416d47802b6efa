// Failure injection: every operation can be made to fail, succeed oddly or be absent, for the
// calls and objects a test picks, and a failing call hands nothing out.
#include <gtest/gtest.h>

#include "hostkit/host_kit.h"
#include "hostkit/support/hostkit_fixture.h"
#include "hostkit/support/op_driver.h"
#include "platform/com/bstr.h"

namespace {

using hostkit::Fault;
using hostkit::Op;
using hostkit_test::every_op;
using hostkit_test::Objects;
using hostkit_test::Outcome;
using hostkit_test::sample_state;

// An HRESULT is a failure when its top bit is set, so 0x8004DEAD is one, while 0x00040123 below is
// a success that differs from S_OK and so shows whether the injected code itself comes back.
constexpr HRESULT kInjected = static_cast<HRESULT>(0x8004DEADu);
constexpr HRESULT kOddSuccess = 0x00040123;

// Sums the counters of the operations below kOpCount, so that taking away one operation's own
// count leaves the calls that went to the others.
uint32_t all_calls(const hostkit::Host& host) {
    uint32_t total = 0;
    for (uint32_t i = 0; i < hostkit::kOpCount; ++i) {
        total += host.calls(static_cast<Op>(i));
    }
    return total;
}

// One call of the operation on fresh objects, under the rule when one is given.
Outcome call_under(const hostkit_test::OpCall& op, const Fault* fault, uint32_t* calls,
                   uint32_t* other_calls) {
    hostkit::Host host(sample_state());
    Objects objects(host);
    // The zeroed counters and the rule come only after the objects are built: set-up uses the same
    // host, so a rule added earlier could break it and its calls could be counted as the
    // operation's own.
    host.ResetCalls();
    if (fault != nullptr) {
        host.AddFault(op.op, *fault);
    }
    const Outcome outcome = op.call(objects);
    *calls = host.calls(op.op);
    *other_calls = all_calls(host) - *calls;
    return outcome;
}

// Other tests find an operation's driver by using its value as an index into every_op(), so the
// table must hold the operations in the order of the enumeration.
TEST(HostFaults, TheDriverCoversEveryOperation) {
    ASSERT_EQ(every_op().size(), hostkit::kOpCount);
    for (uint32_t i = 0; i < hostkit::kOpCount; ++i) {
        EXPECT_EQ(every_op()[i].op, static_cast<Op>(i)) << i;
        EXPECT_STRNE(hostkit::op_name(static_cast<Op>(i)), "?");
    }
    EXPECT_STREQ(hostkit::op_name(Op::kCount), "?");
}

// Each operation answers the injected failure with nothing handed out, or an injected success
// code with (or, asked to, without) its usual output; each counts as one call of itself only,
// and nothing is left allocated.
TEST(HostFaults, EveryOperationFailsOrSucceedsAsTold) {
    // Taken before the first host exists and compared after the last is gone, so the balance
    // covers the hosts' own objects as well as what the calls hand out.
    const int32_t objects_before = hostkit::live_objects();
    const int32_t texts_before = com_test_live_bstrs();
    const Fault failure{.result = kInjected};
    const Fault odd_success{.result = kOddSuccess};
    const Fault empty{.result = kOddSuccess, .empty_output = true};
    for (const hostkit_test::OpCall& op : every_op()) {
        SCOPED_TRACE(hostkit::op_name(op.op));
        uint32_t calls = 0;
        uint32_t others = 0;

        Outcome plain = call_under(op, nullptr, &calls, &others);
        EXPECT_EQ(plain.result, S_OK);
        EXPECT_EQ(plain.handed_out, op.hands_out);
        EXPECT_EQ(calls, 1u);
        EXPECT_EQ(others, 0u);

        Outcome failed = call_under(op, &failure, &calls, &others);
        EXPECT_EQ(failed.result, kInjected);
        EXPECT_FALSE(failed.handed_out);
        EXPECT_EQ(calls, 1u);
        EXPECT_EQ(others, 0u);

        Outcome odd = call_under(op, &odd_success, &calls, &others);
        EXPECT_EQ(odd.result, kOddSuccess);
        EXPECT_EQ(odd.handed_out, op.hands_out);

        Outcome nothing = call_under(op, &empty, &calls, &others);
        EXPECT_EQ(nothing.result, kOddSuccess);
        EXPECT_FALSE(nothing.handed_out);
    }
    EXPECT_EQ(hostkit::live_objects(), objects_before);
    EXPECT_EQ(com_test_live_bstrs(), texts_before);
}

TEST(HostFaults, SkipAndCountPickTheFailingCalls) {
    hostkit::Host host(sample_state());
    Objects objects(host);
    // The rule lets one matching call through, fails the next two and is then spent, so of five
    // calls the second and third fail.
    host.AddFault(Op::kListGetEntry, {.result = kInjected, .skip = 1, .count = 2});
    std::vector<HRESULT> results;
    for (int i = 0; i < 5; ++i) {
        ComPtr<ILocalCacheEntry> entry;
        results.push_back(objects.list->GetEntry(1, entry.out()));
        EXPECT_EQ(static_cast<bool>(entry), SUCCEEDED(results.back()));
    }
    EXPECT_EQ(results, (std::vector<HRESULT>{S_OK, kInjected, kInjected, S_OK, S_OK}));

    // Rules are tried in order; the first that fires decides, later ones do not see the call.
    host.AddFault(Op::kListGetCount, {.result = kInjected, .count = 1});
    host.AddFault(Op::kListGetCount, {.result = E_FAIL, .count = 1});
    int32_t count = 0;
    // The first call spends the kInjected rule. The E_FAIL rule answers the second, which it could
    // not do had the first call used up its count of 1, and the third finds no rule left.
    EXPECT_EQ(objects.list->GetCount(&count), kInjected);
    EXPECT_EQ(objects.list->GetCount(&count), E_FAIL);
    EXPECT_EQ(objects.list->GetCount(&count), S_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(host.calls(Op::kListGetCount), 3u);

    host.ClearFaults();
    host.AddFault(Op::kListGetCount, {.result = kInjected});
    host.ClearFaults(Op::kListGetCount);
    EXPECT_EQ(objects.list->GetCount(&count), S_OK);
    host.ResetCalls();
    EXPECT_EQ(host.calls(Op::kListGetCount), 0u);
}

// A rule with a key catches the entries of that work order id, the discs and lists of that
// disc key, the local cache's calls about that disc, and the list's removal and fetching of
// that work order id; objects without a key never.
TEST(HostFaults, TargetsNarrowARule) {
    hostkit::Host host(sample_state());
    Objects objects(host);
    host.AddFault(Op::kEntryGetPriority, {.result = kInjected, .target = u"wo-2"});
    host.AddFault(Op::kCacheGetList, {.result = kInjected, .target = u"disc-2"});
    host.AddFault(Op::kCacheDeleteList, {.result = kInjected, .target = u"disc-1"});
    // The options object has no key, so this rule never fires and GetProxyPort answers S_OK
    // further down.
    host.AddFault(Op::kOptionsGetProxyPort, {.result = kInjected, .target = u"disc-1"});
    host.AddFault(Op::kQueryFingerprintRequest, hostkit::absent(u"wo-3"));

    std::vector<HRESULT> priorities;
    std::vector<HRESULT> views;
    // Entries are numbered from 1 in the order of the state, so index 2 is wo-2 and index 3 is
    // wo-3. Asking each entry for both its priority and its view shows that each rule hits one
    // entry of the three.
    for (int32_t index = 1; index <= 3; ++index) {
        ComPtr<ILocalCacheEntry> entry;
        ASSERT_EQ(objects.list->GetEntry(index, entry.out()), S_OK);
        int32_t priority = 0;
        priorities.push_back(entry->GetPriority(&priority));
        ComPtr<IFingerprintRequest> request;
        views.push_back(entry.As(IID_IFingerprintRequest, &request));
    }
    EXPECT_EQ(priorities, (std::vector<HRESULT>{S_OK, kInjected, S_OK}));
    EXPECT_EQ(views, (std::vector<HRESULT>{S_OK, S_OK, E_NOINTERFACE}));

    // The sample state gives disc-2 no list. An empty one is put in so that deleting it can
    // succeed and GetList's failure can come only from the rule.
    host.state().discs[1].cache = hostkit::CacheList{};
    ComPtr<ILocalCacheList> list;
    EXPECT_EQ(objects.cache->GetList(objects.disc.get(), list.out()), S_OK);
    EXPECT_EQ(objects.cache->GetList(host.Disc(u"disc-2").get(), list.out()), kInjected);
    BstrHolder two(SysAllocString(u"disc-2"));
    BstrHolder one(SysAllocString(u"disc-1"));
    EXPECT_EQ(objects.cache->DeleteList(two.get()), S_OK);
    EXPECT_EQ(objects.cache->DeleteList(one.get()), kInjected);
    int32_t port = 0;
    EXPECT_EQ(objects.options->GetProxyPort(&port), S_OK);

    host.AddFault(Op::kListGetEntry, {.result = kInjected, .target = u"wo-2"});
    host.AddFault(Op::kListRemoveEntry, {.result = kInjected, .target = u"wo-3"});
    std::vector<HRESULT> fetched;
    // GetEntry is given an index, not an id, so the rule is matched against the entry found there:
    // index 2 leads to wo-2 and fails. Index 4 is past the three entries and gets the usual
    // E_INVALIDARG.
    for (int32_t index = 1; index <= 4; ++index) {
        ComPtr<ILocalCacheEntry> entry;
        fetched.push_back(objects.list->GetEntry(index, entry.out()));
    }
    EXPECT_EQ(fetched, (std::vector<HRESULT>{S_OK, kInjected, S_OK, E_INVALIDARG}));
    BstrHolder first(SysAllocString(u"wo-1"));
    BstrHolder third(SysAllocString(u"wo-3"));
    // The second argument is the track: wo-3 is on track 2, wo-1 on track 1.
    EXPECT_EQ(objects.list->RemoveEntry(third.get(), 2), kInjected);
    EXPECT_EQ(objects.list->RemoveEntry(first.get(), 1), S_OK);
    // The list's own key catches every one of its calls.
    host.AddFault(Op::kListRemoveEntry, {.result = E_FAIL, .target = u"disc-1"});
    BstrHolder second(SysAllocString(u"wo-2"));
    // wo-2 is still in the list on track 1, so without the rule this removal would succeed.
    // E_FAIL, not kInjected, shows that the rule for disc-1 fired.
    EXPECT_EQ(objects.list->RemoveEntry(second.get(), 1), E_FAIL);
}

TEST(HostFaults, FillOutputLeavesTheValueForACallerThatDoesNotLook) {
    hostkit::Host host(sample_state());
    ComPtr<hostkit::HostDisc> disc = host.Disc(u"disc-2");  // skip flag 1
    ComPtr<IHostDiscStatus> status;
    ASSERT_EQ(ComPtr<IHostDisc>::Retain(disc.get()).As(IID_IHostDiscStatus, &status), S_OK);
    // -7 is neither the stored flag 1 nor the empty value 0, so the three outcomes below can be
    // told apart.
    int32_t skip = -7;
    host.AddFault(Op::kDiscStatusGetSkipFlag, {.result = kInjected, .count = 1});
    EXPECT_EQ(status->GetSkipFlag(&skip), kInjected);
    EXPECT_EQ(skip, -7);  // untouched
    // Each rule here has a count of 1, so one call spends it and the next rule decides the next
    // call. This one reports failure yet lets the real flag 1 through.
    host.AddFault(Op::kDiscStatusGetSkipFlag,
                  {.result = kInjected, .fill_output = true, .count = 1});
    EXPECT_EQ(status->GetSkipFlag(&skip), kInjected);
    EXPECT_EQ(skip, 1);
    // Here the call claims success but its output is emptied: 0 is written over the 1 from before.
    host.AddFault(Op::kDiscStatusGetSkipFlag, {.result = S_OK, .empty_output = true, .count = 1});
    EXPECT_EQ(status->GetSkipFlag(&skip), S_OK);
    EXPECT_EQ(skip, 0);
}

// Every optional view and helper can be missing; the query or call then answers E_NOINTERFACE
// with nothing handed out, and the object still offers everything else.
TEST(HostFaults, ViewsAndHelpersCanBeAbsent) {
    const Op absent_ops[] = {
        Op::kQueryProxyCredentials,      Op::kQueryFingerprintRequest,
        Op::kQueryCacheEntryKey,         Op::kQueryDiscStatus,
        Op::kControlGetCounterHelper,    Op::kControlGetIdentityHelper,
        Op::kControlGetLocalCacheHelper, Op::kControlGetOptions,
    };
    for (Op op : absent_ops) {
        SCOPED_TRACE(hostkit::op_name(op));
        hostkit::Host host(sample_state());
        Objects objects(host);
        host.AddFault(op, hostkit::absent());
        // Works because an operation's value is its position in the table, as the first test
        // checks.
        const Outcome outcome = every_op()[static_cast<uint32_t>(op)].call(objects);
        EXPECT_EQ(outcome.result, E_NOINTERFACE);
        EXPECT_FALSE(outcome.handed_out);
    }

    hostkit::Host host(sample_state());
    Objects objects(host);
    host.AddFault(Op::kQueryFingerprintRequest, hostkit::absent());
    // Only the fingerprint view is refused, so the same entry still answers for its key view and
    // for IUnknown.
    ComPtr<ICacheEntryKey> key;
    EXPECT_EQ(objects.entry.As(IID_ICacheEntryKey, &key), S_OK);
    ComPtr<IUnknown> identity;
    EXPECT_EQ(objects.entry.As(IID_IUnknown, &identity), S_OK);
}

// A text that cannot be allocated fails the call with E_OUTOFMEMORY and leaves nothing behind,
// also when it is the second of several.
TEST(HostFaults, TextsThatCannotBeMadeFailTheCall) {
    hostkit::Host host(sample_state());
    Objects objects(host);
    const int32_t texts = com_test_live_bstrs();
    com_test_fail_bstr_allocation(1, false);
    BstrHolder name;
    EXPECT_EQ(objects.control->GetClientName(name.out()), E_OUTOFMEMORY);
    EXPECT_FALSE(name);

    // With failing at 2 one text is already made when the next fails, and at 3 two are. They must
    // be freed again and not handed out, which the unchanged text count confirms.
    for (uint32_t failing = 1; failing <= 3; ++failing) {
        com_test_fail_bstr_allocation(failing, false);
        BstrHolder ident, tag, extra;
        EXPECT_EQ(objects.helper->GetClientIdentity(ident.out(), tag.out(), extra.out()),
                  E_OUTOFMEMORY)
            << failing;
        EXPECT_FALSE(ident || tag || extra);
        EXPECT_EQ(com_test_live_bstrs(), texts);
    }
    com_test_fail_bstr_allocation(0, false);
}

TEST(HostFaults, AFailingCallEmptiesThePlacesItWasGiven) {
    hostkit::Host host(sample_state());
    Objects objects(host);
    host.AddFault(Op::kControlGetClientName, {.result = kInjected});
    host.AddFault(Op::kListGetEntry, {.result = kInjected});
    host.AddFault(Op::kHelperGetUserIdentity, {.result = kInjected});
    // The value 1 points at nothing and only marks the places as filled, so a null afterwards must
    // have been written by the call. A holder in their place could try to free the marker.
    BSTR name = reinterpret_cast<BSTR>(1);
    ILocalCacheEntry* entry = reinterpret_cast<ILocalCacheEntry*>(1);
    BSTR ident = reinterpret_cast<BSTR>(1);
    BSTR tag = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(objects.control->GetClientName(&name), kInjected);
    EXPECT_EQ(objects.list->GetEntry(1, &entry), kInjected);
    EXPECT_EQ(objects.helper->GetUserIdentity(&ident, &tag), kInjected);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(ident, nullptr);
    EXPECT_EQ(tag, nullptr);
}

TEST(HostFaults, MissingOutputPlacesAreRefused) {
    hostkit::Host host(sample_state());
    Objects objects(host);
    BstrHolder one, two;
    EXPECT_EQ(objects.control->GetClientName(nullptr), E_POINTER);
    EXPECT_EQ(objects.control->GetOptions(nullptr), E_POINTER);
    EXPECT_EQ(objects.control->GetHelper(ZELT_HELPER_COUNTER, nullptr), E_POINTER);
    EXPECT_EQ(objects.options->GetProxyPort(nullptr), E_POINTER);
    // Two good places do not save the call: with the third missing it is refused as a whole and
    // nothing is left in the first two.
    EXPECT_EQ(objects.helper->GetClientIdentity(one.out(), two.out(), nullptr), E_POINTER);
    EXPECT_FALSE(one || two);
    EXPECT_EQ(objects.cache->HasDisc(objects.disc.get(), nullptr), E_POINTER);
    EXPECT_EQ(objects.cache->GetList(objects.disc.get(), nullptr), E_POINTER);
    EXPECT_EQ(objects.list->GetEntry(1, nullptr), E_POINTER);
    EXPECT_EQ(objects.entry->QueryInterface(IID_ICacheEntryKey, nullptr), E_POINTER);
}

}  // namespace
