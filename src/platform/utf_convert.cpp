/*
 * Converts between UTF-16 and UTF-8 by hand, one Unicode scalar at a time. Towards UTF-16,
 * decode_one checks and reads a sequence and append_scalar writes it as one or two units. The
 * strict functions stop at the first malformed input and may leave the part already converted in
 * out, so out counts only when they return true. The lossy one appends to what out already holds
 * and replaces bad bytes instead of stopping.
 */
#include "platform/utf_convert.h"

#include <cstdint>
#include <new>

namespace {

// Decodes one scalar at text[*pos]; false (pos unchanged) when the bytes there are not UTF-8.
bool decode_one(const unsigned char* text, size_t length, size_t* pos, char32_t* scalar) {
    // The caller must ensure that *pos is below length; the lead byte is read unchecked, and the
    // remaining-length subtraction below would otherwise wrap.
    size_t i = *pos;
    unsigned char lead = text[i];
    if (lead < 0x80) {
        *scalar = lead;
        *pos = i + 1;
        return true;
    }
    size_t extra;
    char32_t value;
    char32_t minimum;
    // The lead byte's high bits give the number of bytes that follow. minimum is the smallest
    // scalar that needs this length, used below to reject overlong forms. Stray continuation bytes
    // and leads from 0xF8 up match no case.
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return false;
    }
    if (length - i - 1 < extra) {
        return false;
    }
    for (size_t k = 1; k <= extra; ++k) {
        unsigned char next = text[i + k];
        if ((next & 0xC0) != 0x80) {
            return false;
        }
        // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    // C0 80 would decode to 0, which is below its minimum of 0x80, and so is refused.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return false;
    }
    *scalar = value;
    *pos = i + 1 + extra;
    return true;
}

void append_scalar(char32_t scalar, std::u16string* out) {
    if (scalar >= 0x10000) {
        // The 20 bits left after the subtraction are split in two: 0x1F600 becomes 0xF600, giving
        // the pair D83D DE00.
        scalar -= 0x10000;
        out->push_back(static_cast<char16_t>(0xD800 + (scalar >> 10)));
        out->push_back(static_cast<char16_t>(0xDC00 + (scalar & 0x3FF)));
    } else {
        out->push_back(static_cast<char16_t>(scalar));
    }
}

}  // namespace

bool plat_utf16_to_utf8(const char16_t* text, std::string* out) noexcept {
    if (text == nullptr) {
        return false;
    }
    try {
        out->clear();
        for (size_t i = 0; text[i] != 0; ++i) {
            char32_t c = text[i];
            if (c >= 0xD800 && c <= 0xDBFF) {
                // Reading one unit ahead stays within the text: at worst it is the terminator,
                // which fails the range test.
                char32_t low = text[i + 1];
                if (low < 0xDC00 || low > 0xDFFF) {
                    return false;
                }
                // The reverse of append_scalar: D83D DE00 gives 0x10000 + 0xF400 + 0x200, or
                // 0x1F600. The extra step of i then skips the low half.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else if (c >= 0xDC00 && c <= 0xDFFF) {
                return false;
            }
            if (c < 0x80) {
                out->push_back(static_cast<char>(c));
            } else if (c < 0x800) {
                out->push_back(static_cast<char>(0xC0 | (c >> 6)));
                out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else if (c < 0x10000) {
                out->push_back(static_cast<char>(0xE0 | (c >> 12)));
                out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else {
                // Four bytes carry 3, 6, 6 and 6 bits, so 0x1F600 is written as F0 9F 98 80.
                out->push_back(static_cast<char>(0xF0 | (c >> 18)));
                out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
                out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        // The function is noexcept, so a bad_alloc that got out would end the program.
        return false;
    }
}

bool plat_utf8_to_utf16(const char* text, size_t length, std::u16string* out) noexcept {
    if (text == nullptr) {
        return false;
    }
    try {
        out->clear();
        const auto* bytes = reinterpret_cast<const unsigned char*>(text);
        size_t pos = 0;
        // The length alone ends the loop, so a zero byte inside the text is converted like any
        // other character.
        while (pos < length) {
            char32_t scalar;
            if (!decode_one(bytes, length, &pos, &scalar)) {
                return false;
            }
            append_scalar(scalar, out);
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool plat_utf8_append_lossy(const char* text, std::u16string* out) noexcept {
    try {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text);
        // The text must not be null; unlike the strict functions, this one does not check.
        size_t length = std::char_traits<char>::length(text);
        size_t pos = 0;
        while (pos < length) {
            char32_t scalar;
            if (!decode_one(bytes, length, &pos, &scalar)) {
                scalar = 0xFFFD;
                // decode_one leaves pos alone on failure, so this step keeps the loop moving. Only
                // one byte is skipped, so a cut-off E2 82 yields two U+FFFD.
                ++pos;
            }
            append_scalar(scalar, out);
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
