// Where a submission goes: the override URL, or the opaque-submit host of the client under
// the default service host.
#pragma once

#include <cstdint>

// Room for the built address, terminator included.
inline constexpr uint32_t kQvosifAddressRoom = 256;

char* qvosif_service_address(const char* override_url, const char* client_ident);
/* A new text (plat_free), or null when the copy fails. */
