/*
 * Measures, compares and joins zero-terminated wide texts; bstr_concat uses wide_length both to
 * size its result and to copy, so a null part simply drops out.
 */
#include "manager/manager_text.h"

namespace {

char16_t fold(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

}  // namespace

uint32_t wide_length(const char16_t* text) {
    uint32_t length = 0;
    while (text != nullptr && text[length] != 0) {
        ++length;
    }
    return length;
}

bool wide_equal_nocase(const char16_t* a, const char16_t* b) {
    a = a == nullptr ? u"" : a;
    b = b == nullptr ? u"" : b;
    for (; *a != 0 && *b != 0; ++a, ++b) {
        if (fold(*a) != fold(*b)) {
            return false;
        }
    }
    // At least one text has ended here, so equality means both have: "DAY" against "DAYS" compares
    // 0 with 'S' and fails.
    return *a == *b;
}

BSTR bstr_concat(const char16_t* a, const char16_t* b, const char16_t* c) {
    const char16_t* parts[] = {a, b, c};
    uint64_t total = 0;
    for (const char16_t* part : parts) {
        total += wide_length(part);
    }
    // Up to this limit the byte length, two per unit plus the terminator, still fits 32 bits.
    if (total > UINT32_MAX / 2 - 1) {
        return nullptr;
    }
    BSTR joined = SysAllocStringLen(nullptr, static_cast<uint32_t>(total));
    if (joined == nullptr) {
        return nullptr;
    }
    uint32_t at = 0;
    for (const char16_t* part : parts) {
        for (uint32_t i = 0, n = wide_length(part); i < n; ++i) {
            joined[at++] = part[i];
        }
    }
    joined[at] = 0;
    return joined;
}
