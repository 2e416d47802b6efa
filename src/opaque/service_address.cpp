/*
 * Builds the submission address as a new text, with a non-empty override taking precedence over
 * the address derived from the client ident.
 */
#include "opaque/service_address.h"

#include "platform/format.h"
#include "platform/strings.h"
#include "wom_settings.h"

namespace {
constexpr const char* kDefaultServiceAddress = WOM_DEFAULT_SERVICE_HOST ":80/vrsp/1.0";
}

char* qvosif_service_address(const char* override_url, const char* client_ident) {
    if (override_url && override_url[0] != '\0') {
        return plat_strdup(override_url);
    }
    char address[kQvosifAddressRoom];
    // Client ident 42 gives a host starting with c42.opaque.submit, followed by the default
    // service address; a null ident leaves just the c.
    int32_t length =
        plat_format(address, sizeof address, "http://c%s.%s.%s.%s",
                    client_ident ? client_ident : "", "opaque", "submit", kDefaultServiceAddress);
    if (length < 0 || static_cast<uint32_t>(length) >= sizeof address) {
        // An over-long client ident is cut, never left unterminated.
        address[sizeof address - 1] = '\0';
    }
    return plat_strdup(address);
}
