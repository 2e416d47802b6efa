/*
 * Builds a connected set of COM objects from a host and keeps a table of calls, one row for each
 * operation, to run on such a set. The constructor starts at the control object and works its way
 * to helpers, disc, list and entry, querying for further interfaces on the way. A row makes its
 * call and reduces it to the result code and whether a text or an interface came back. What a call
 * hands out is let go before the row returns. Some rows ask the host to delete, store or remove,
 * so a later row run on the same objects may meet a different state.
 */
#include "hostkit/support/op_driver.h"

#include <gtest/gtest.h>

namespace hostkit_test {

namespace {

using hostkit::Op;

// T and iid have to name the same interface: the void pointer is cast to T and the compiler cannot
// check the pair. QueryInterface hands back a reference that the caller owns, and the pointer goes
// into the ComPtr without another AddRef here.
template <typename T>
ComPtr<T> query(IUnknown* object, const IID& iid) {
    // Starts null, so a query that fails without writing its output still gives an empty pointer;
    // EXPECT records the failure but does not stop the function.
    void* raw = nullptr;
    EXPECT_EQ(object->QueryInterface(iid, &raw), S_OK);
    return ComPtr<T>(static_cast<T*>(raw));
}

// GetHelper answers a plain IUnknown, so a second step asks it for the interface wanted. The kind
// and the iid have to fit together. The IUnknown reference goes at the end, and the typed one
// keeps the helper alive.
template <typename T>
ComPtr<T> get_helper(hostkit::HostControl* control, int32_t kind, const IID& iid) {
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(control->GetHelper(kind, unknown.out()), S_OK);
    // Execution goes on after a failed EXPECT, so an empty pointer must not be queried.
    return unknown ? query<T>(unknown.get(), iid) : ComPtr<T>();
}

// Takes a plain function pointer, so a row can pass only a lambda without captures, which gets the
// objects as its argument.
Outcome text_call(HRESULT (*call)(Objects&, BSTR*), Objects& objects) {
    BstrHolder text;
    const HRESULT result = call(objects, text.out());
    // The test is for a null BSTR, not for an empty one: a text of length zero still counts as
    // handed out. The answer is taken before the holder goes out of scope.
    return {result, text.get() != nullptr};
}

// Callers fill the pointer in the first argument and pass it as the second. Taken by reference, it
// is read only in here, after the call has filled it; taken by value, it could be copied while
// still empty.
template <typename T>
Outcome object_outcome(HRESULT result, ComPtr<T>& made) {
    return {result, static_cast<bool>(made)};
}

Outcome query_call(IUnknown* object, const IID& iid) {
    // Deliberately not null: COM wants the output set to null when an interface is refused, and a
    // null start would hide a call that left the output alone.
    void* raw = reinterpret_cast<void*>(1);
    const HRESULT result = object->QueryInterface(iid, &raw);
    const bool handed_out = raw != nullptr;
    if (handed_out) {
        // The reference belongs to the caller. COM interfaces derive from IUnknown, so Release can
        // be reached through the pointer whatever iid was asked for.
        static_cast<IUnknown*>(raw)->Release();
    }
    return {result, handed_out};
}

// A BSTR carries its length in front of the text, so a bare literal cannot be passed where one is
// expected. The caller owns the result; the rows below put it into a BstrHolder.
BSTR text_of(const char16_t* text) {
    return SysAllocString(text);
}

}  // namespace

// The order is fixed by what each step uses: the control object before its helpers, the identity
// helper before the credentials, cache and disc before the list, the list before the entry, and
// the entry before its two views.
Objects::Objects(hostkit::Host& host) {
    control = host.Control();
    EXPECT_EQ(control->GetOptions(options.out()), S_OK);
    helper = get_helper<IHostHelper>(control.get(), ZELT_HELPER_IDENTITY, IID_IHostHelper);
    // The credentials have no helper kind of their own; they are another interface of the identity
    // helper.
    credentials = query<IHostProxyCredentials>(helper.get(), IID_IHostProxyCredentials);
    counter = get_helper<IHostCounter>(control.get(), ZELT_HELPER_COUNTER, IID_IHostCounter);
    cache = get_helper<ILocalCache>(control.get(), ZELT_HELPER_LOCAL_CACHE, IID_ILocalCache);
    // The sample disc that has a cache list. With disc-2, which has none, there would be no first
    // entry to fetch below.
    disc = host.Disc(u"disc-1");
    // The cast picks IHostDisc as the way to IUnknown, so the conversion does not depend on what
    // else HostDisc inherits.
    status = query<IHostDiscStatus>(static_cast<IHostDisc*>(disc.get()), IID_IHostDiscStatus);
    EXPECT_EQ(cache->GetList(disc.get(), list.out()), S_OK);
    // Entries are counted from 1 in this call: 1 gives wo-1, which is entries[0] in the sample
    // state.
    EXPECT_EQ(list->GetEntry(1, entry.out()), S_OK);
    request = query<IFingerprintRequest>(entry.get(), IID_IFingerprintRequest);
    key = query<ICacheEntryKey>(entry.get(), IID_ICacheEntryKey);
}

// The table is built on the first call and shared afterwards, so references to its rows stay
// valid. A new operation needs a row at the place it has in the enumeration. The last value of a
// row says whether success hands something out, and is false where only a number or nothing comes
// back.
const std::vector<OpCall>& every_op() {
    static const std::vector<OpCall> calls = {
        {Op::kControlGetClientName,
         [](Objects& o) {
             // The inner lambda gets its own o, which hides the outer one; capturing the outer
             // would keep it from turning into the function pointer text_call takes.
             return text_call([](Objects& o, BSTR* t) { return o.control->GetClientName(t); }, o);
         },
         true},
        {Op::kControlGetOptions,
         [](Objects& o) {
             ComPtr<IHostOptions> made;
             return object_outcome(o.control->GetOptions(made.out()), made);
         },
         true},
        {Op::kControlGetCounterHelper,
         [](Objects& o) {
             // Stays an IUnknown: querying it for the counter interface would run a second
             // operation inside this row.
             ComPtr<IUnknown> made;
             return object_outcome(o.control->GetHelper(ZELT_HELPER_COUNTER, made.out()), made);
         },
         true},
        {Op::kControlGetIdentityHelper,
         [](Objects& o) {
             ComPtr<IUnknown> made;
             return object_outcome(o.control->GetHelper(ZELT_HELPER_IDENTITY, made.out()), made);
         },
         true},
        {Op::kControlGetLocalCacheHelper,
         [](Objects& o) {
             ComPtr<IUnknown> made;
             return object_outcome(o.control->GetHelper(ZELT_HELPER_LOCAL_CACHE, made.out()), made);
         },
         true},
        {Op::kOptionsGetProxyHost,
         [](Objects& o) {
             return text_call([](Objects& o, BSTR* t) { return o.options->GetProxyHost(t); }, o);
         },
         true},
        {Op::kOptionsGetProxyPort,
         [](Objects& o) {
             int32_t port = 0;
             // A number does not count as handed out, so the flag is false even on success.
             return Outcome{o.options->GetProxyPort(&port), false};
         },
         false},
        {Op::kOptionsGetLocalCacheFlags,
         [](Objects& o) {
             uint32_t flags = 0;
             return Outcome{o.options->GetLocalCacheFlags(&flags), false};
         },
         false},
        {Op::kHelperGetClientIdentity,
         [](Objects& o) {
             BstrHolder ident, tag, extra;
             const HRESULT result =
                 o.helper->GetClientIdentity(ident.out(), tag.out(), extra.out());
             // One text out of three is enough, so a failing call that leaves just one behind is
             // noticed.
             return Outcome{result, ident || tag || extra};
         },
         true},
        {Op::kHelperGetUserIdentity,
         [](Objects& o) {
             BstrHolder ident, tag;
             const HRESULT result = o.helper->GetUserIdentity(ident.out(), tag.out());
             return Outcome{result, ident || tag};
         },
         true},
        {Op::kCredentialsGetProxyUser,
         [](Objects& o) {
             return text_call([](Objects& o, BSTR* t) { return o.credentials->GetProxyUser(t); },
                              o);
         },
         true},
        {Op::kCredentialsGetProxyPassword,
         [](Objects& o) {
             return text_call(
                 [](Objects& o, BSTR* t) { return o.credentials->GetProxyPassword(t); }, o);
         },
         true},
        {Op::kCounterGetCount,
         [](Objects& o) {
             int32_t count = 0;
             return Outcome{o.counter->GetCount(&count), false};
         },
         false},
        {Op::kCacheHasDisc,
         [](Objects& o) {
             // HasDisc and GetList take the disc object, while deleting and storing go by the
             // disc's key text.
             int32_t held = 0;
             return Outcome{o.cache->HasDisc(o.disc.get(), &held), false};
         },
         false},
        {Op::kCacheGetList,
         [](Objects& o) {
             ComPtr<ILocalCacheList> made;
             return object_outcome(o.cache->GetList(o.disc.get(), made.out()), made);
         },
         true},
        {Op::kCacheDeleteList,
         [](Objects& o) {
             BstrHolder key(text_of(u"disc-1"));
             return Outcome{o.cache->DeleteList(key.get()), false};
         },
         false},
        {Op::kCacheStoreList,
         [](Objects& o) {
             BstrHolder key(text_of(u"disc-1"));
             // Stores disc-1's own list back under its own key, so the row needs no list other
             // than the one already held.
             return Outcome{o.cache->StoreList(key.get(), o.list.get()), false};
         },
         false},
        {Op::kListRemoveEntry,
         [](Objects& o) {
             BstrHolder id(text_of(u"wo-1"));
             // The id and the 1 match the first entry of the sample list, so the row asks for
             // something that is there.
             return Outcome{o.list->RemoveEntry(id.get(), 1), false};
         },
         false},
        {Op::kListGetDate,
         [](Objects& o) {
             return text_call([](Objects& o, BSTR* t) { return o.list->GetDate(t); }, o);
         },
         true},
        {Op::kListGetCount,
         [](Objects& o) {
             int32_t count = 0;
             return Outcome{o.list->GetCount(&count), false};
         },
         false},
        {Op::kListGetEntry,
         [](Objects& o) {
             ComPtr<ILocalCacheEntry> made;
             return object_outcome(o.list->GetEntry(1, made.out()), made);
         },
         true},
        {Op::kEntryGetWorkOrderId,
         [](Objects& o) {
             return text_call([](Objects& o, BSTR* t) { return o.entry->GetWorkOrderId(t); }, o);
         },
         true},
        {Op::kEntryGetPriority,
         [](Objects& o) {
             int32_t priority = 0;
             return Outcome{o.entry->GetPriority(&priority), false};
         },
         false},
        {Op::kEntryGetLifetimeCount,
         [](Objects& o) {
             int32_t count = 0;
             return Outcome{o.entry->GetLifetimeCount(&count), false};
         },
         false},
        {Op::kEntryGetLifetimeUnit,
         [](Objects& o) {
             return text_call([](Objects& o, BSTR* t) { return o.entry->GetLifetimeUnit(t); }, o);
         },
         true},
        {Op::kRequestGetGeneratorName,
         [](Objects& o) {
             return text_call([](Objects& o, BSTR* t) { return o.request->GetGeneratorName(t); },
                              o);
         },
         true},
        {Op::kRequestGetGeneratorVersion,
         [](Objects& o) {
             return text_call([](Objects& o, BSTR* t) { return o.request->GetGeneratorVersion(t); },
                              o);
         },
         true},
        {Op::kRequestGetTrackNumber,
         [](Objects& o) {
             // The track number can be asked for through the request and through the key; each is
             // an operation with its own row.
             int32_t track = 0;
             return Outcome{o.request->GetTrackNumber(&track), false};
         },
         false},
        {Op::kRequestGetParameters,
         [](Objects& o) {
             return text_call([](Objects& o, BSTR* t) { return o.request->GetParameters(t); }, o);
         },
         true},
        {Op::kKeyGetTrackNumber,
         [](Objects& o) {
             int32_t track = 0;
             return Outcome{o.key->GetTrackNumber(&track), false};
         },
         false},
        {Op::kDiscGetMediaId,
         [](Objects& o) {
             return text_call([](Objects& o, BSTR* t) { return o.disc->GetMediaId(t); }, o);
         },
         true},
        {Op::kDiscGetMui,
         [](Objects& o) {
             return text_call([](Objects& o, BSTR* t) { return o.disc->GetMui(t); }, o);
         },
         true},
        {Op::kDiscGetDiscKey,
         [](Objects& o) {
             return text_call([](Objects& o, BSTR* t) { return o.disc->GetDiscKey(t); }, o);
         },
         true},
        {Op::kDiscStatusGetSkipFlag,
         [](Objects& o) {
             int32_t skip = 0;
             return Outcome{o.status->GetSkipFlag(&skip), false};
         },
         false},
        {Op::kQueryControl,
         [](Objects& o) {
             return query_call(static_cast<IHostControl*>(o.control.get()), IID_IHostControl);
         },
         true},
        {Op::kQueryOptions,
         [](Objects& o) { return query_call(o.options.get(), IID_IHostOptions); }, true},
        {Op::kQueryHelper, [](Objects& o) { return query_call(o.helper.get(), IID_IHostHelper); },
         true},
        {Op::kQueryProxyCredentials,
         [](Objects& o) { return query_call(o.helper.get(), IID_IHostProxyCredentials); }, true},
        {Op::kQueryCounter,
         [](Objects& o) { return query_call(o.counter.get(), IID_IHostCounter); }, true},
        {Op::kQueryLocalCache,
         [](Objects& o) { return query_call(o.cache.get(), IID_ILocalCache); }, true},
        {Op::kQueryCacheList,
         [](Objects& o) { return query_call(o.list.get(), IID_ILocalCacheList); }, true},
        {Op::kQueryCacheEntry,
         [](Objects& o) { return query_call(o.entry.get(), IID_ILocalCacheEntry); }, true},
        {Op::kQueryFingerprintRequest,
         [](Objects& o) { return query_call(o.entry.get(), IID_IFingerprintRequest); }, true},
        {Op::kQueryCacheEntryKey,
         [](Objects& o) { return query_call(o.entry.get(), IID_ICacheEntryKey); }, true},
        {Op::kQueryDisc,
         [](Objects& o) {
             // Both disc queries start from the IHostDisc pointer; the row after this asks the
             // same pointer for the status interface.
             return query_call(static_cast<IHostDisc*>(o.disc.get()), IID_IHostDisc);
         },
         true},
        {Op::kQueryDiscStatus,
         [](Objects& o) {
             return query_call(static_cast<IHostDisc*>(o.disc.get()), IID_IHostDiscStatus);
         },
         true},
    };
    return calls;
}

}  // namespace hostkit_test
