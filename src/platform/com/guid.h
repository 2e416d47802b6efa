// Comparing GUIDs, and a compile-time reader of their text form. The record itself is the
// SDK's, shared with hosts and plug-ins.
#pragma once

#include <cstdint>

#include "platform/bytes.h"
#include "zelt/com.h"

// Usable in constant expressions, which the system's comparison on Windows is not.
constexpr bool guid_equal(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) {
            return false;
        }
    }
    return true;
}

// Windows declares both itself (guiddef.h).
#ifndef _WIN32
constexpr bool operator==(const GUID& a, const GUID& b) {
    return guid_equal(a, b);
}

constexpr bool IsEqualGUID(const GUID& a, const GUID& b) {
    return guid_equal(a, b);
}
#endif

namespace guid_detail {
constexpr uint32_t hex_value(char c) {
    return hex_digit_value(c) >= 0 ? static_cast<uint32_t>(hex_digit_value(c))
                                   : throw "not a hex digit in a GUID";  // stops the compilation
}
constexpr uint32_t hex_run(const char* text, int from, int digits) {
    uint32_t value = 0;
    for (int i = 0; i < digits; ++i) {
        value = (value << 4) | hex_value(text[from + i]);
    }
    return value;
}
}  // namespace guid_detail

// "00000000-0000-0000-C000-000000000046" (no braces) read at compile time; a malformed text
// does not compile.
template <int N>
consteval GUID make_guid(const char (&text)[N]) {
    static_assert(N == 37, "a GUID text has 36 characters");
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
        throw "misplaced hyphen in a GUID";
    }
    GUID guid{guid_detail::hex_run(text, 0, 8),
              static_cast<uint16_t>(guid_detail::hex_run(text, 9, 4)),
              static_cast<uint16_t>(guid_detail::hex_run(text, 14, 4)),
              {}};
    guid.Data4[0] = static_cast<uint8_t>(guid_detail::hex_run(text, 19, 2));
    guid.Data4[1] = static_cast<uint8_t>(guid_detail::hex_run(text, 21, 2));
    for (int i = 0; i < 6; ++i) {
        guid.Data4[2 + i] = static_cast<uint8_t>(guid_detail::hex_run(text, 24 + 2 * i, 2));
    }
    return guid;
}
