#include "protocol/identity.h"

#include "platform/memory.h"
#include "platform/strings.h"
#include "protocol/protocol_errors.h"
#include "xml/xml_errors.h"

namespace {

void free_string(char** s) {
    plat_free(*s);
    *s = nullptr;
}

// The block is attached before its children, so on failure the caller releases one tree.
uint32_t new_block(uXMLElement* parent, const char* name, const char* text, uXMLElement** block) {
    *block = uXMLCreateElement(name, text);
    if (!*block) {
        return kSvcNoMemory;
    }
    uXMLAddChild(parent, *block);
    return kSvcOk;
}

}  // namespace

// Tests the pointers only, so an empty string counts as present here, while svc_add_identity
// writes no USER for an empty ident.
bool svc_identity_has_user(const ClientIdentity* identity) {
    return identity && identity->user_ident && identity->user_ident_tag;
}

uint32_t svc_add_identity(uXMLElement* parent, const char* client_ident,
                          const char* client_ident_tag, const char* user_ident,
                          const char* user_ident_tag, const char* user_type,
                          const char* app_version, const char* session_id) {
    if (!parent) {
        return kXmlBadArgument;
    }
    uint32_t result = kSvcOk;
    if (plat_has_text(client_ident)) {
        uXMLElement* client = nullptr;
        if (new_block(parent, "CLIENT", nullptr, &client) != kSvcOk) {
            return kSvcNoMemory;
        }
        result = uXMLAddNewChildIfOk(client, kXmlOk, "IDENT", client_ident, nullptr);
        result = uXMLAddNewChildIfOk(client, result, "IDENT_TAG", client_ident_tag, nullptr);
        if (app_version) {
            result = uXMLAddNewChildIfOk(client, result, "APP_VER", app_version, nullptr);
        }
    }
    if (plat_has_text(user_ident)) {
        uXMLElement* user = nullptr;
        if (new_block(parent, "USER", nullptr, &user) != kSvcOk) {
            return kSvcNoMemory;
        }
        if (user_type) {
            // A USER without its TYPE still names the user; the service decides.
            (void)uXMLSetAttr(user, "TYPE", user_type);
        }
        result = uXMLAddNewChildIfOk(user, kXmlOk, "IDENT", user_ident, nullptr);
        result = uXMLAddNewChildIfOk(user, result, "IDENT_TAG", user_ident_tag, nullptr);
    }
    if (plat_has_text(session_id)) {
        uXMLElement* session = nullptr;
        if (new_block(parent, "SESSION_ID", session_id, &session) != kSvcOk) {
            return kSvcNoMemory;
        }
    }
    return result;
}

// A null record counts as already empty. Freed pointers are set to null and the count to zero, so
// clearing the same record twice does no harm.
uint32_t svc_identity_clear(ClientIdentity* identity) {
    if (!identity) {
        return kSvcOk;
    }
    free_string(&identity->app_version);
    free_string(&identity->client_ident);
    free_string(&identity->client_ident_tag);
    free_string(&identity->user_ident);
    free_string(&identity->user_ident_tag);
    free_string(&identity->session_id);
    if (identity->extra_elements) {
        // The trees go before the array, which holds the only pointers to them used here.
        for (int32_t i = 0; i < identity->extra_count; ++i) {
            uXMLReleaseElement(&identity->extra_elements[i]);
        }
        plat_free(identity->extra_elements);
        identity->extra_elements = nullptr;
    }
    identity->extra_count = 0;
    return kSvcOk;
}

// Having no extra elements is a success, not an error.
uint32_t svc_add_extra_elements(uXMLElement* request, const ClientIdentity* identity) {
    if (!identity || !identity->extra_elements) {
        return kSvcOk;
    }
    for (int32_t i = 0; i < identity->extra_count; ++i) {
        // Empty slots are allowed: three slots with a null in the middle give two copies, in their
        // original order.
        if (!identity->extra_elements[i]) {
            continue;
        }
        // A copy is attached because the request tree takes over its children; attaching the
        // original would leave two owners for one tree.
        uXMLElement* copy = uXMLCopyElement(identity->extra_elements[i], true);
        if (!copy) {
            return kSvcNoMemory;
        }
        uXMLAddChild(request, copy);
    }
    return kSvcOk;
}
