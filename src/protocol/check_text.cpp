#include "protocol/check_text.h"

#include "platform/format.h"
#include "platform/strings.h"
#include "protocol/protocol_errors.h"

namespace {
constexpr uint32_t kCheckTextRoom = 512;
}

uint32_t svc_check_text(const char* check_type, const uint8_t* body, uint32_t body_length,
                        char** text) {
    if (!body || body_length == 0 || !text) {
        return kCheckBadArgument;
    }
    // The text names the type only; the bytes themselves are guarded by zlib's Adler-32 and
    // the container's digest. Both ends compare exactly this text.
    char buffer[kCheckTextRoom];
    if (!check_type || check_type[0] == '\0' || plat_stricmp(check_type, kCheckTypeCrc32) == 0) {
        plat_format(buffer, sizeof buffer, "checksum type %s", kCheckTypeCrc32);
    } else if (plat_stricmp(check_type, kCheckTypeMd5) == 0) {
        plat_format(buffer, sizeof buffer, "checksum type %s", kCheckTypeMd5);
    } else {
        plat_format(buffer, sizeof buffer, "unknown checksum type");
    }
    *text = plat_strdup(buffer);
    return *text ? kSvcOk : kCheckNoMemory;
}
