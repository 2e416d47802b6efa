/*
 * Builds the HELLO and REGISTER requests, sends them through svc_exchange_document and copies what
 * the answers grant into the caller's ClientIdentity. A HELLO for an identity without a user runs
 * a complete REGISTER exchange first, because the HELLO is then built from the user fields that
 * exchange stores. Each exchange makes one ident, writes it into its request and looks for the
 * response by that same ident. The identity is the state that lasts between calls: its strings are
 * owned, and each is replaced only once its new copy exists.
 */
#include "protocol/session.h"

#include "platform/memory.h"
#include "platform/strings.h"
#include "protocol/envelope.h"
#include "protocol/protocol_errors.h"
#include "xml/xml_errors.h"

namespace {

constexpr const char* kHelloPrefix = "hello";
constexpr const char* kRegisterPrefix = "register";

// Compares pointers among the direct children only, so it tells whether releasing parent would
// also free element. A null parent has no children and gives false.
bool is_child_of(const uXMLElement* parent, const uXMLElement* element) {
    for (const uXMLElement* child = parent ? parent->first_child : nullptr; child;
         child = child->next_sibling) {
        if (child == element) {
            return true;
        }
    }
    return false;
}

// The request ends up with one owner. Given a document, it belongs to that tree and *request_out
// is just a reference into it; without one, the caller must release *request_out.
uint32_t build_request(uXMLElement** request_out, uXMLElement* request_document,
                       const char* command, const char* input, const char* output,
                       const char* ident, const char* client_ident, const char* client_ident_tag,
                       const char* user_ident, const char* user_ident_tag, const char* user_type,
                       const char* app_version, const char* session_id) {
    if (!request_out && !request_document) {
        return kXmlBadArgument;
    }
    uXMLElement* request = nullptr;
    uint32_t result = svc_new_request(&request, command, nullptr, input, output, ident);
    if (result != kSvcOk) {
        return result;
    }
    result = svc_add_identity(request, client_ident, client_ident_tag, user_ident, user_ident_tag,
                              user_type, app_version, session_id);
    // Attaching comes last, so a request that fails here is still ours to release and the document
    // stays unchanged.
    if (result != kSvcOk) {
        uXMLReleaseElement(&request);
        return result;
    }
    if (request_document) {
        uXMLAddChild(request_document, request);
    }
    if (request_out) {
        *request_out = request;
    }
    return kSvcOk;
}

}  // namespace

uint32_t svc_hello_request(uXMLElement** request_out, uXMLElement* request_document,
                           const char* hello_ident, const char* client_ident,
                           const char* client_ident_tag, const char* user_ident,
                           const char* user_ident_tag, const char* user_type,
                           const char* app_version, const char* session_id) {
    return build_request(request_out, request_document, "HELLO", "SESSION_ID", "SESSION_ID",
                         hello_ident, client_ident, client_ident_tag, user_ident, user_ident_tag,
                         user_type, app_version, session_id);
}

uint32_t svc_register_request(uXMLElement** request_out, uXMLElement* request_document,
                              const char* register_ident, const char* client_ident,
                              const char* client_ident_tag, const char* user_ident,
                              const char* user_ident_tag, const char* user_type,
                              const char* app_version) {
    return build_request(request_out, request_document, "REGISTER", nullptr, "USER_ID",
                         register_ident, client_ident, client_ident_tag, user_ident, user_ident_tag,
                         user_type, app_version, nullptr);
}

uint32_t svc_read_hello_response(uXMLElement* response_document, const char* hello_ident,
                                 uXMLElement** match, ClientIdentity* identity) {
    if (!match) {
        return kXmlBadArgument;
    }
    uint32_t result = svc_check_response(response_document, match, hello_ident, nullptr);
    if (result != kSvcOk) {
        return result;
    }
    // Detached before identity is looked at, so from here on the caller must release *match
    // itself, even when identity is null or the copy below fails.
    uXMLRemoveChild(response_document, *match, false);
    if (!identity) {
        return kSvcOk;
    }
    // No SESSION_ID keeps the session we have.
    const char* session = uXMLGetText(uXMLFindChild(*match, "SESSION_ID"));
    if (session) {
        // The text belongs to the *match tree, so the identity needs its own copy. Copying before
        // freeing keeps the old session id when memory runs out.
        char* copy = plat_strdup(session);
        if (!copy) {
            return kSvcNoMemory;
        }
        plat_free(identity->session_id);
        identity->session_id = copy;
    }
    return kSvcOk;
}

uint32_t svc_read_register_response(uXMLElement* response_document, const char* register_ident,
                                    uXMLElement** match, ClientIdentity* identity) {
    if (!match) {
        return kXmlBadArgument;
    }
    uint32_t result = svc_check_response(response_document, match, register_ident, nullptr);
    // On a failure *match may already be set, and the caller can still use it for diagnostics.
    if (result != kSvcOk || !identity) {
        return result;
    }
    const uXMLElement* user = uXMLFindChild(*match, "USER");
    if (!user) {
        return kSvcMalformedResponse;
    }
    const char* ident = uXMLGetTextByPath(user, "IDENT");
    const char* tag = uXMLGetTextByPath(user, "IDENT_TAG");
    // A USER lacking either text is accepted and leaves the identity as it was, so kSvcOk alone
    // does not prove that a user was stored.
    if (!ident || !tag) {
        return kSvcOk;
    }
    // Both copies are made before either old string goes, so ident and tag change as a pair or not
    // at all.
    char* ident_copy = plat_strdup(ident);
    char* tag_copy = plat_strdup(tag);
    if (!ident_copy || !tag_copy) {
        plat_free(ident_copy);
        plat_free(tag_copy);
        return kSvcNoMemory;
    }
    plat_free(identity->user_ident);
    plat_free(identity->user_ident_tag);
    identity->user_ident = ident_copy;
    identity->user_ident_tag = tag_copy;
    return kSvcOk;
}

// *response_holder is written only once the exchange has run; an earlier failure leaves it as the
// caller set it.
uint32_t svc_register(ServiceRequest* request, TransferInfo* info, uXMLElement** response_holder,
                      ClientIdentity* identity) {
    if (!response_holder || !identity) {
        return kSvcBadArgument;
    }
    uXMLElement* document = nullptr;
    uint32_t result = svc_new_requests(&document, nullptr);
    if (result != kSvcOk) {
        return result;
    }
    char ident[kSvcIdentRoom];
    svc_make_ident(ident, kRegisterPrefix);
    uXMLElement* register_request = nullptr;
    result = svc_register_request(&register_request, document, ident, identity->client_ident,
                                  identity->client_ident_tag, nullptr, nullptr, nullptr,
                                  identity->app_version);
    if (result == kSvcOk) {
        result = svc_add_extra_elements(register_request, identity);
    }
    if (result != kSvcOk) {
        // The document is enough to release: a finished request is already its child, and a failed
        // one was released by build_request.
        uXMLReleaseElement(&document);
        return result;
    }
    uXMLElement* response = nullptr;
    result = svc_exchange_document(request, info, document, &response);
    uXMLReleaseElement(&document);
    *response_holder = response;
    if (result != kSvcOk) {
        return result;
    }
    uXMLElement* match = nullptr;
    result = svc_read_register_response(response, ident, &match, identity);
    // Runs on failure too: a REGISTER RESPONSE that was found but refused is handed out alone,
    // with its error in result. It is detached first, or releasing the rest would free it.
    if (match) {
        // Only the REGISTER RESPONSE is worth keeping for the caller's diagnostics.
        uXMLRemoveChild(response, match, false);
        uXMLReleaseElement(&response);
        *response_holder = match;
    }
    return result;
}

uint32_t svc_hello(ServiceRequest* request, TransferInfo* info, ClientIdentity* identity,
                   uXMLElement* request_document, uXMLElement** response_holder) {
    if (!response_holder) {
        return kSvcBadArgument;
    }
    if (!identity) {
        return kSvcBadArgument;
    }
    uint32_t result = kSvcOk;
    if (!svc_identity_has_user(identity)) {
        result = svc_register(request, info, response_holder, identity);
        if (result != kSvcOk) {
            return result;
        }
        // The holder is needed again for the HELLO answer, so the REGISTER RESPONSE goes now; a
        // failed REGISTER leaves its answer there for the caller.
        uXMLReleaseElement(response_holder);
    }
    char ident[kSvcIdentRoom];
    svc_make_ident(ident, kHelloPrefix);

    // Stays null when the caller passed a document, so the releases below never touch the caller's
    // tree. A HELLO appended to that tree is not taken off again here, even on failure.
    uXMLElement* own_document = nullptr;
    uXMLElement* document = request_document;
    if (!document) {
        result = svc_new_requests(&own_document, nullptr);
        if (result != kSvcOk) {
            return result;
        }
        document = own_document;
    }
    uXMLElement* hello = nullptr;
    result = svc_hello_request(&hello, document, ident, identity->client_ident,
                               identity->client_ident_tag, identity->user_ident,
                               identity->user_ident_tag, nullptr, identity->app_version,
                               identity->session_id);
    if (result == kSvcOk) {
        result = svc_add_extra_elements(hello, identity);
    }
    if (result != kSvcOk) {
        uXMLReleaseElement(&own_document);
        return result;
    }
    uXMLElement* response = nullptr;
    result = svc_exchange_document(request, info, document, &response);
    uXMLReleaseElement(&own_document);
    if (result != kSvcOk) {
        *response_holder = response;
        return result;
    }
    uXMLElement* match = nullptr;
    result = svc_read_hello_response(response, ident, &match, identity);
    // match can be in two places now. If the check refused it, it is still in response and goes
    // with it; if copying the session id ran out of memory, it was already detached and needs its
    // own release. The membership test has to come before response is released.
    if (result != kSvcOk) {
        // A copy of what the search stopped at, for the caller's diagnostics.
        *response_holder = match ? uXMLCopyElement(match, true) : nullptr;
        if (match && !is_child_of(response, match)) {
            uXMLReleaseElement(&match);
        }
        uXMLReleaseElement(&response);
        return result;
    }
    // Already detached, and its session id copied, so releasing it leaves both response and
    // identity intact.
    uXMLReleaseElement(&match);
    *response_holder = response;
    return kSvcOk;
}
