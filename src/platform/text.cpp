/*
 * Converts whole texts between UTF-16, UTF-8 and the ANSI code pages. Two helpers do the work by
 * measuring first, allocating exactly that much and then converting. The temporary conversions
 * wrap the block in a TempText that frees it, while the others hand over a bare block that the
 * caller must give to text_free. ANSI to UTF-8 takes two steps, through UTF-16.
 */
#include "platform/text.h"

#include <new>

#include "platform/os/codepage.h"

namespace {

// Inputs this long (terminator included) are refused by the temporary conversions.
constexpr uint64_t kTempTextLimit = 0x3FFFFFFF;

template <typename Char>
uint64_t units_with_terminator(const Char* text) {
    // A 64-bit count cannot wrap on a very long text and slip under the limit.
    uint64_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return n + 1;
}

// Converts a whole zero-terminated text into a new general-heap block; null on any failure.
char16_t* new_wide(uint32_t code_page, const char* text) {
    // A null buffer asks for the size and -1 marks the input as zero-terminated. No terminator is
    // added later, so the count has to include it.
    int32_t units = os_multibyte_to_wide(code_page, text, -1, nullptr, 0);
    if (units <= 0) {
        return nullptr;
    }
    auto* wide = new (std::nothrow) char16_t[static_cast<uint32_t>(units)];
    if (wide == nullptr) {
        return nullptr;
    }
    // A count that differs from the measured one means the block may be only partly filled, so it
    // is freed and not returned.
    if (os_multibyte_to_wide(code_page, text, -1, wide, units) != units) {
        delete[] wide;
        return nullptr;
    }
    return wide;
}

char* new_narrow(uint32_t code_page, const char16_t* text) {
    int32_t bytes = os_wide_to_multibyte(code_page, text, -1, nullptr, 0, nullptr);
    if (bytes <= 0) {
        return nullptr;
    }
    auto* narrow = new (std::nothrow) char[static_cast<uint32_t>(bytes)];
    if (narrow == nullptr) {
        return nullptr;
    }
    if (os_wide_to_multibyte(code_page, text, -1, narrow, bytes, nullptr) != bytes) {
        delete[] narrow;
        return nullptr;
    }
    return narrow;
}

}  // namespace

TempText<char16_t> text_ansi_to_wide(const char* text) {
    // The null test must come first, since counting reads the text. Exactly 0x3FFFFFFF units still
    // pass.
    if (text == nullptr || units_with_terminator(text) > kTempTextLimit) {
        return {};
    }
    return TempText<char16_t>(std::unique_ptr<char16_t[]>(new_wide(kCodePageThreadAnsi, text)));
}

TempText<char> text_wide_to_ansi(const char16_t* text) {
    if (text == nullptr || units_with_terminator(text) > kTempTextLimit) {
        return {};
    }
    // Sized by measuring: with UTF-8 as the ANSI code page one unit can take three bytes,
    // more than the two a fixed-size buffer would allow.
    return TempText<char>(std::unique_ptr<char[]>(new_narrow(kCodePageThreadAnsi, text)));
}

char* text_wide_to_utf8(const char16_t* text) {
    // An empty text gives null here, whereas the temporary conversions give "", so a null result
    // need not mean failure.
    if (text == nullptr || text[0] == 0) {
        return nullptr;
    }
    return new_narrow(kCodePageUtf8, text);
}

char16_t* text_utf8_to_wide(const char* text) {
    if (text == nullptr || text[0] == 0) {
        return nullptr;
    }
    return new_wide(kCodePageUtf8, text);
}

char* text_ansi_to_utf8(const char* text) {
    if (text == nullptr || text[0] == 0) {
        return nullptr;
    }
    char16_t* wide = new_wide(kCodePageAnsi, text);
    if (wide == nullptr) {
        return nullptr;
    }
    char* utf8 = wide[0] == 0 ? nullptr : new_narrow(kCodePageUtf8, wide);
    // The intermediate text is released only after new_narrow has read it, and also when that call
    // fails.
    text_free(&wide);
    return utf8;
}

void text_free(char** holder) {
    if (holder != nullptr && *holder != nullptr) {
        // The array form matches the new[] in new_narrow; a block from plat_alloc must not be
        // passed here.
        delete[] * holder;
        *holder = nullptr;
    }
}

void text_free(char16_t** holder) {
    if (holder != nullptr && *holder != nullptr) {
        delete[] * holder;
        *holder = nullptr;
    }
}
