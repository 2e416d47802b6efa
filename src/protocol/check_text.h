// Check texts carried in the "cksum=" parameters of the compression and encryption headers.
#pragma once

#include <cstdint>

#include "platform/checked.h"

inline constexpr const char* kCheckTypeCrc32 = "qv-crc32";
inline constexpr const char* kCheckTypeMd5 = "qv-md5";

WOM_WUR uint32_t svc_check_text(const char* check_type, const uint8_t* body, uint32_t body_length,
                                char** text);
/* The check text of body under check_type as a new text (freed with plat_free). The text depends on
   the type name only; the service computes it the same way. kCheckBadArgument for a null or empty
   body or null text, kCheckNoMemory, else kSvcOk. */
