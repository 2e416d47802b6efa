#include "opaque/opaque.h"

#include "opaque/service_address.h"
#include "opaque/submit_request.h"
#include "platform/memory.h"
#include "platform/plat_ptr.h"
#include "platform/plat_secret.h"
#include "platform/strings.h"
#include "protocol/envelope.h"
#include "protocol/exchange.h"
#include "protocol/identity.h"
#include "protocol/protocol_errors.h"
#include "protocol/qvzip.h"
#include "protocol/session.h"
#include "protocol/transfer.h"
#include "xml/xml_render.h"
#include "xml/xml_tree_holder.h"

namespace {

struct OpaqueState {
    bool started;
    ClientIdentity identity;
    TransferInfo kept;
    char* proxy_host;
    uint16_t proxy_port;
    char* proxy_user;
    char* proxy_password;
    QvZipStreams* streams;  // borrowed for the cycle
};

// Only the submission worker uses it, one cycle at a time.
OpaqueState g_state{};

void free_string(char** s) {
    plat_free(*s);
    *s = nullptr;
}

void free_proxy() {
    free_string(&g_state.proxy_host);
    free_string(&g_state.proxy_user);
    plat_free_secret(g_state.proxy_password);
    g_state.proxy_password = nullptr;
    g_state.proxy_port = 0;
}

// Copies of what one submission's ServiceRequest borrows; freed whatever the outcome.
struct RequestStrings {
    PlatPtr<char> url;
    PlatPtr<char> proxy_host;
    PlatPtr<char> proxy_user;
    PlatSecret proxy_password;
};

uint32_t copy_proxy(RequestStrings* strings, ServiceRequest* request) {
    // Without a host the request's proxy fields keep their initial values, even if a port was
    // stored: an empty host with port 8080 leaves 8080 in g_state but does not put it in the
    // request.
    if (!g_state.proxy_host) {
        return kSvcOk;
    }
    strings->proxy_host.reset(plat_strdup(g_state.proxy_host));
    // The stored credentials are null after a failed copy in QVOSIFSetProxyInfo, which can still
    // keep the host; the request then carries empty texts.
    strings->proxy_user.reset(plat_strdup(g_state.proxy_user ? g_state.proxy_user : ""));
    strings->proxy_password.reset(
        plat_strdup(g_state.proxy_password ? g_state.proxy_password : ""));
    if (!strings->proxy_host || !strings->proxy_user || !strings->proxy_password) {
        return kSvcNoMemory;
    }
    request->proxy_host = strings->proxy_host.get();
    request->proxy_port = g_state.proxy_port;
    request->proxy_user = strings->proxy_user.get();
    request->proxy_password = strings->proxy_password.get();
    return kSvcOk;
}

// Writes *response_text only when there is a response, so a caller that sets it to null beforehand
// can tell whether a document came back.
void render_into(const uXMLElement* response, char** response_text) {
    if (response && response_text) {
        *response_text = uXMLRenderToStr(response, true);
    }
}

}  // namespace

uint32_t QVOSIFNewStreams(QvZipStreams** streams) {
    if (!streams) {
        return kSvcBadArgument;
    }
    return qvzip_streams_new(streams) == kSvcOk ? kSvcOk : kSvcNoMemory;
}

void QVOSIFFreeStreams(QvZipStreams** streams) {
    qvzip_streams_free(streams);
}

uint32_t QVOSIFSetStreams(QvZipStreams* streams) {
    g_state.streams = streams;
    return kSvcOk;
}

uint32_t QVOSIFInitialize() {
    g_state.started = true;
    return kSvcOk;
}

uint32_t QVOSIFSetProxyInfo(const char* host, uint16_t port, const char* user,
                            const char* password) {
    free_proxy();
    uint32_t result = kSvcOk;
    if (host && host[0] != '\0') {
        g_state.proxy_host = plat_strdup(host);
        if (!g_state.proxy_host) {
            result = kQvosifCopyFailed;
        }
    }
    g_state.proxy_port = port;
    g_state.proxy_user = plat_strdup(user ? user : "");
    g_state.proxy_password = plat_strdup(password ? password : "");
    if (!g_state.proxy_user || !g_state.proxy_password) {
        free_string(&g_state.proxy_user);
        plat_free_secret(g_state.proxy_password);
        g_state.proxy_password = nullptr;
        result = kQvosifCopyFailed;
    }
    return result;
}

uint32_t QVOSIFSetValidationInfo(const char* user_ident, const char* user_ident_tag,
                                 const char* client_ident, const char* client_ident_tag,
                                 const char* app_version) {
    ClientIdentity& identity = g_state.identity;
    // Clearing first means a null argument leaves its field empty instead of holding the value
    // from an earlier call.
    svc_identity_clear(&identity);
    const struct {
        char* ClientIdentity::*member;
        const char* value;
    } fields[] = {
        {&ClientIdentity::user_ident, user_ident},
        {&ClientIdentity::user_ident_tag, user_ident_tag},
        {&ClientIdentity::client_ident, client_ident},
        {&ClientIdentity::client_ident_tag, client_ident_tag},
        {&ClientIdentity::app_version, app_version},
    };
    for (const auto& field : fields) {
        if (!field.value) {
            continue;
        }
        identity.*field.member = plat_strdup(field.value);
        if (!(identity.*field.member)) {
            // Half an identity would register or greet as someone else: keep none of it.
            svc_identity_clear(&identity);
            return kSvcNoMemory;
        }
    }
    return kSvcOk;
}

uint32_t QVOSIFSubmit(const char* data_type, const char* subtype, const char* submit_ident,
                      const char* encoding, const char* payload, uint32_t payload_length,
                      const char* override_url, uint32_t* result_code, char** response_text) {
    RequestStrings strings;
    strings.url.reset(qvosif_service_address(override_url, g_state.identity.client_ident));
    if (!strings.url) {
        return kSvcNoMemory;
    }
    ServiceRequest request{};
    request.method = kSvcMethodPost;
    request.user_agent = kQvosifUserAgent;
    request.content_type = kQvosifContentType;
    request.url = strings.url.get();
    request.streams = g_state.streams;

    TransferInfo fresh{};
    uint32_t result = qvosif_transfer_defaults(&fresh);
    if (result == kSvcOk) {
        result = svc_inherit_keys(&g_state.kept, &fresh);
    }
    if (result == kSvcOk) {
        result = copy_proxy(&strings, &request);
    }
    if (result == kSvcOk &&
        (!result_code || !data_type || !encoding || !payload || payload_length == 0)) {
        result = kSvcBadArgument;
    }
    if (result != kSvcOk) {
        svc_transfer_clear(&fresh);
        return result;
    }

    XmlTree root;
    XmlTree response;
    char ident[kSvcIdentRoom];
    result = svc_new_requests(root.out(), nullptr);
    if (result == kSvcOk) {
        svc_make_ident(ident, kQvosifIdentPrefix);
        result = qvosif_build_submit(root.get(), ident, data_type, subtype, submit_ident, encoding,
                                     payload, payload_length);
        if (result == kSvcOk) {
            result = svc_hello(&request, &fresh, &g_state.identity, root.get(), response.out());
        }
        if (result == kSvcOk) {
            uXMLElement* match = nullptr;
            result = svc_check_response(response.get(), &match, ident, result_code);
            if (result == kSvcOk) {
                // Keys not kept cost the next cycle a key request, never this answer.
                (void)svc_keep_keys(&g_state.kept, &fresh);
            }
        }
        // The service's answer goes back whenever there is one, failures included.
        render_into(response.get(), response_text);
    }
    svc_transfer_clear(&fresh);
    return result;
}

uint32_t QVOSIFShutdown() {
    if (g_state.started) {
        free_proxy();
        svc_transfer_clear(&g_state.kept);
        svc_identity_clear(&g_state.identity);
        g_state.started = false;
    }
    g_state.streams = nullptr;
    return kSvcOk;
}
