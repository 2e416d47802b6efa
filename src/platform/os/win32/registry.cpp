/*
 * Opens, reads and closes registry keys through the ANSI registry calls. System failures are
 * passed on as their own status numbers, next to the codes for arguments refused here. A caller
 * starts from the current-user root or an opened key, queries values, and closes what it opened.
 */
#include "platform/os/registry.h"

#include <windows.h>

namespace {

HKEY handle_of(OsRegKey key) {
    return reinterpret_cast<HKEY>(key);
}

}  // namespace

OsRegKey os_reg_current_user() {
    return reinterpret_cast<OsRegKey>(HKEY_CURRENT_USER);
}

int32_t os_reg_open_key(OsRegKey parent, const char* subkey, uint32_t options, uint32_t access,
                        OsRegKey* result) {
    if (result == nullptr) {
        return kRegInvalidParameter;
    }
    *result = nullptr;
    // The result is already null here, so a failed open never leaves an old key in it.
    if (parent == nullptr) {
        return kRegInvalidHandle;
    }
    HKEY opened = nullptr;
    const LONG status = RegOpenKeyExA(handle_of(parent), subkey, options, access, &opened);
    if (status != ERROR_SUCCESS) {
        return static_cast<int32_t>(status);
    }
    *result = reinterpret_cast<OsRegKey>(opened);
    return kRegOk;
}

int32_t os_reg_query_value(OsRegKey key, const char* name, uint32_t* type, uint8_t* data,
                           uint32_t* size) {
    if (key == nullptr) {
        return kRegInvalidHandle;
    }
    if (data != nullptr && size == nullptr) {
        return kRegInvalidParameter;
    }
    DWORD value_type = 0;
    DWORD needed = 0;
    // Asks for type and size only, so the room can be checked before any data is written.
    LONG status = RegQueryValueExA(handle_of(key), name, nullptr, &value_type, nullptr, &needed);
    if (status != ERROR_SUCCESS) {
        return static_cast<int32_t>(status);
    }
    if (type != nullptr) {
        *type = value_type;
    }
    if (data != nullptr) {
        // The system leaves a too-small buffer undefined; this seam leaves it untouched.
        if (*size < needed) {
            *size = needed;
            // With 8 bytes of room for a 12-byte value, the size becomes 12, the data stays as it
            // was, and the type is already stored.
            return kRegMoreData;
        }
        DWORD got = *size;
        status = RegQueryValueExA(handle_of(key), name, nullptr, &value_type, data, &got);
        if (status != ERROR_SUCCESS) {
            return static_cast<int32_t>(status);
        }
        // The value may have changed between the two queries, so the size actually read counts.
        needed = got;
    }
    if (size != nullptr) {
        *size = needed;
    }
    return kRegOk;
}

int32_t os_reg_close_key(OsRegKey key) {
    // The predefined roots are no handles of ours to close.
    if (key == nullptr || key == os_reg_current_user()) {
        // Closing null or the root counts as success, so callers need not tell them from opened
        // keys.
        return kRegOk;
    }
    return static_cast<int32_t>(RegCloseKey(handle_of(key)));
}
