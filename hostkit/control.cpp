// The control object and the small objects it hands out: options, identity helper, counter.
#include "hostkit/host_core.h"
#include "hostkit/objects.h"
#include "hostkit/unknown_methods.h"
#include "platform/com/guid.h"

namespace hostkit {

// Answers a caller's questions about the client, its options, identities and counter from the
// state in the shared core. HostControl is the entry point: GetOptions and GetHelper create the
// smaller objects and pass each the same core pointer, so they can outlive the control. Their
// getters read core().state inside a lambda when asked, rather than values saved at creation, so a
// later change of state shows through objects already handed out.
HostControl::HostControl(std::shared_ptr<HostCore> core)
    : KitObject(std::move(core), Kind::kControl) {}

HOSTKIT_UNKNOWN_METHODS(HostControl)

void* HostControl::FindInterface(const IID& iid, Op* query) {
    if (iid == IID_IHostControl) {
        *query = Op::kQueryControl;
        return static_cast<IHostControl*>(this);
    }
    return nullptr;
}

HRESULT HostControl::GetClientName(BSTR* name) {
    return AnswerText(Op::kControlGetClientName, name,
                      [this]() -> const std::u16string& { return core().state.client_name; });
}

HRESULT HostControl::GetOptions(IHostOptions** options) {
    // The lambda only creates the object and reports S_OK even if make_object gave null, so a
    // failed allocation reaches AnswerObject as a null pointer, not as an error code.
    return AnswerObject(Op::kControlGetOptions, options, [this](IHostOptions** made) {
        *made = make_object<HostOptions>(core_ptr());
        return S_OK;
    });
}

HRESULT HostControl::GetHelper(int32_t kind, IUnknown** helper) {
    // A placeholder that never reaches AnswerObject: each case below either replaces it or
    // returns.
    Op op = Op::kCount;
    switch (kind) {
        case ZELT_HELPER_COUNTER:
            op = Op::kControlGetCounterHelper;
            break;
        case ZELT_HELPER_IDENTITY:
            op = Op::kControlGetIdentityHelper;
            break;
        case ZELT_HELPER_LOCAL_CACHE:
            op = Op::kControlGetLocalCacheHelper;
            break;
        default:
            // An unknown kind has no Op to answer under, so this path does by hand what is needed:
            // it clears the output and lets an unusable object win over the bad argument. A null
            // helper together with an unknown kind therefore gives E_INVALIDARG.
            if (helper != nullptr) {
                *helper = nullptr;
            }
            return Usable() ? E_INVALIDARG : E_UNEXPECTED;
    }
    // The final else stands for the local cache only because the switch has already turned other
    // kinds away. A kind added to the switch needs its own branch here too, or it would get a
    // LocalCache.
    return AnswerObject(op, helper, [this, kind](IUnknown** made) {
        if (kind == ZELT_HELPER_COUNTER) {
            HostCounter* counter = make_object<HostCounter>(core_ptr());
            *made = counter != nullptr ? static_cast<IHostCounter*>(counter) : nullptr;
        } else if (kind == ZELT_HELPER_IDENTITY) {
            // HostHelper implements two interfaces, so the cast names the one whose IUnknown is
            // handed out.
            HostHelper* identity = make_object<HostHelper>(core_ptr());
            *made = identity != nullptr ? static_cast<IHostHelper*>(identity) : nullptr;
        } else {
            LocalCache* cache = make_object<LocalCache>(core_ptr());
            *made = cache != nullptr ? static_cast<ILocalCache*>(cache) : nullptr;
        }
        return S_OK;
    });
}

HostOptions::HostOptions(std::shared_ptr<HostCore> core)
    : KitObject(std::move(core), Kind::kOptions) {}

HOSTKIT_UNKNOWN_METHODS(HostOptions)

void* HostOptions::FindInterface(const IID& iid, Op* query) {
    if (iid == IID_IHostOptions) {
        *query = Op::kQueryOptions;
        return static_cast<IHostOptions*>(this);
    }
    return nullptr;
}

HRESULT HostOptions::GetProxyHost(BSTR* host) {
    return AnswerText(Op::kOptionsGetProxyHost, host,
                      [this]() -> const std::u16string& { return core().state.proxy_host; });
}

HRESULT HostOptions::GetProxyPort(int32_t* port) {
    return AnswerValue(Op::kOptionsGetProxyPort, port, [this] { return core().state.proxy_port; });
}

HRESULT HostOptions::GetLocalCacheFlags(uint32_t* flags) {
    return AnswerValue(Op::kOptionsGetLocalCacheFlags, flags,
                       [this] { return core().state.local_cache_flags; });
}

HostHelper::HostHelper(std::shared_ptr<HostCore> core)
    : KitObject(std::move(core), Kind::kHelper) {}

HOSTKIT_UNKNOWN_METHODS(HostHelper)

void* HostHelper::FindInterface(const IID& iid, Op* query) {
    if (iid == IID_IHostHelper) {
        *query = Op::kQueryHelper;
        return static_cast<IHostHelper*>(this);
    }
    // GetHelper has no kind for the proxy credentials; a caller asks the identity helper for this
    // interface instead. Both interfaces live on one object, and the cast gives the pointer that
    // belongs to the requested one.
    if (iid == IID_IHostProxyCredentials) {
        *query = Op::kQueryProxyCredentials;
        return static_cast<IHostProxyCredentials*>(this);
    }
    return nullptr;
}

HRESULT HostHelper::GetClientIdentity(BSTR* ident, BSTR* tag, BSTR* extra) {
    // Outputs and values are paired by position: ident gets client_ident, tag gets client_tag,
    // extra gets client_extra. Reordering one list without the other would swap the answers
    // without a compile error, as all have the same type.
    return AnswerTexts<3>(Op::kHelperGetClientIdentity, {ident, tag, extra}, [this] {
        const HostState& state = core().state;
        // These are views into the core's strings, not copies, so the state must stay unchanged
        // until they have been used.
        return std::array<std::u16string_view, 3>{state.client_ident, state.client_tag,
                                                  state.client_extra};
    });
}

HRESULT HostHelper::GetUserIdentity(BSTR* ident, BSTR* tag) {
    // Same pairing by position as in GetClientIdentity, with two values; the template count, the
    // output list and the array size have to change together.
    return AnswerTexts<2>(Op::kHelperGetUserIdentity, {ident, tag}, [this] {
        const HostState& state = core().state;
        return std::array<std::u16string_view, 2>{state.user_ident, state.user_tag};
    });
}

HRESULT HostHelper::GetProxyUser(BSTR* user) {
    return AnswerText(Op::kCredentialsGetProxyUser, user,
                      [this]() -> const std::u16string& { return core().state.proxy_user; });
}

HRESULT HostHelper::GetProxyPassword(BSTR* password) {
    return AnswerText(Op::kCredentialsGetProxyPassword, password,
                      [this]() -> const std::u16string& { return core().state.proxy_password; });
}

HostCounter::HostCounter(std::shared_ptr<HostCore> core)
    : KitObject(std::move(core), Kind::kCounter) {}

HOSTKIT_UNKNOWN_METHODS(HostCounter)

void* HostCounter::FindInterface(const IID& iid, Op* query) {
    if (iid == IID_IHostCounter) {
        *query = Op::kQueryCounter;
        return static_cast<IHostCounter*>(this);
    }
    return nullptr;
}

HRESULT HostCounter::GetCount(int32_t* count) {
    // Reads the counter without advancing it, so asking twice does not by itself change the
    // answer.
    return AnswerValue(Op::kCounterGetCount, count, [this] { return core().state.counter; });
}

}  // namespace hostkit
