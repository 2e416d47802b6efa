/*
 * Converts text between UTF-16 and the accepted code pages with the Windows converters. Both
 * directions turn away the same input with 0: another code page, null text, a length of 0 or below
 * -1, or a negative capacity. A null output is passed on with no room, which makes the system
 * return the size needed. Text bound for UTF-8 is first scanned for unpaired surrogates, and these
 * are replaced in a private copy, never in the caller's text.
 */
#include "platform/os/codepage.h"

#include <windows.h>

#include <string>

namespace {

bool known_code_page(uint32_t code_page) {
    return code_page == kCodePageAnsi || code_page == kCodePageThreadAnsi ||
           code_page == kCodePageUtf8;
}

bool is_high(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

// With length -1 the text must be terminated, and the result counts the terminator too.
int32_t os_multibyte_to_wide(uint32_t code_page, const char* text, int32_t length, char16_t* output,
                             int32_t capacity) {
    if (!known_code_page(code_page) || text == nullptr || length == 0 || length < -1 ||
        capacity < 0) {
        return 0;
    }
    // Without flags the converter replaces what it cannot decode, as the contract says.
    return MultiByteToWideChar(code_page, 0, text, length, reinterpret_cast<wchar_t*>(output),
                               output == nullptr ? 0 : capacity);
}

int32_t os_wide_to_multibyte(uint32_t code_page, const char16_t* text, int32_t length, char* output,
                             int32_t capacity, bool* used_default) {
    if (used_default != nullptr) {
        *used_default = false;
    }
    if (!known_code_page(code_page) || text == nullptr || length == 0 || length < -1 ||
        capacity < 0) {
        return 0;
    }
    const int out_room = output == nullptr ? 0 : capacity;
    if (code_page != kCodePageUtf8) {
        BOOL defaulted = FALSE;
        // The system accepts the defaulted flag for these code pages but fails the call when it
        // comes with UTF-8, hence the separate path below.
        int n = WideCharToMultiByte(code_page, 0, reinterpret_cast<const wchar_t*>(text), length,
                                    output, out_room, nullptr, &defaulted);
        if (used_default != nullptr) {
            *used_default = n != 0 && defaulted;
        }
        return n;
    }
    // The UTF-8 converter takes no default character and writes U+FFFD for an unpaired
    // surrogate; the seam promises '?' and a report, as for every other code page.
    size_t n = length;
    if (length == -1) {
        // Counts the terminator, so u"ab" gives 3, as length -1 does on the path above.
        n = std::char_traits<char16_t>::length(text) + 1;
    }
    std::u16string copy;
    bool replaced = false;
    try {
        // The pair D83D DE00 is kept: the high half sees its low half ahead, the low half sees the
        // high one behind. D83D 0041 becomes '?' and 'A'.
        for (size_t i = 0; i < n; ++i) {
            if (is_high(text[i]) && i + 1 < n && is_low(text[i + 1])) {
                continue;
            }
            if (is_high(text[i]) || (is_low(text[i]) && (i == 0 || !is_high(text[i - 1])))) {
                if (!replaced) {
                    // Copied at the first bad unit only, so well-formed text needs no allocation.
                    copy.assign(text, n);
                    replaced = true;
                }
                copy[i] = u'?';
            }
        }
    } catch (...) {
        return 0;
    }
    // Each replacement is one unit for one unit, so n fits either source.
    const char16_t* source = replaced ? copy.data() : text;
    int result = WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(source),
                                     static_cast<int>(n), output, out_room, nullptr, nullptr);
    if (used_default != nullptr) {
        *used_default = result != 0 && replaced;
    }
    return result;
}
