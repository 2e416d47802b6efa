#include "platform/encoding.h"

#include "platform/numbers.h"

uint32_t plat_utf8_encode(uint32_t cp, char* out) {
    static constexpr struct {
        uint32_t limit;
        uint8_t lead;
    } kForms[] = {{0x80, 0x00},     {0x800, 0xC0},     {0x10000, 0xE0},
                  {0x200000, 0xF0}, {0x4000000, 0xF8}, {0x80000000u, 0xFC}};
    // The first limit above cp picks the form, and n is its count of continuation bytes. For
    // 0x20AC, n is 2: 0xE0 | 0x2 gives E2, then the lower six-bit groups 0x02 and 0x2C give 82 and
    // AC.
    for (uint32_t n = 0; n < 6; ++n) {
        if (cp < kForms[n].limit) {
            if (out) {
                out[0] = static_cast<char>(kForms[n].lead | (cp >> (6 * n)));
                for (uint32_t i = 1; i <= n; ++i) {
                    out[i] = static_cast<char>(0x80 | ((cp >> (6 * (n - i))) & 0x3F));
                }
            }
            return n + 1;
        }
    }
    return 0;
}

uint32_t plat_hex_encode(const uint8_t* data, uint32_t data_length, char* text,
                         uint32_t text_capacity) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Halving the capacity avoids the 32-bit overflow that doubling data_length could cause, and
    // the bound keeps the 2 * i indexes in range too.
    if (!data || !text || text_capacity / 2 < data_length) {
        return 0;
    }
    for (uint32_t i = 0; i < data_length; ++i) {
        text[2 * i] = kDigits[data[i] >> 4];
        text[2 * i + 1] = kDigits[data[i] & 0x0F];
    }
    if (text_capacity > 2ull * data_length) {
        text[2 * data_length] = '\0';
    }
    return 0;
}

namespace {

// A hexadecimal digit's value and whether it is one, found by arithmetic rather than by
// branches: key texts are decoded this way, and their digits are secret.
struct Nibble {
    uint32_t value;
    uint32_t valid;  // 1 for a digit, else 0
};

Nibble nibble_of(char c) {
    const uint32_t digit = uint32_t(uint8_t(c)) - '0';
    const uint32_t letter = (uint32_t(uint8_t(c)) | 0x20u) - 'a';
    // Compared, not branched on: a comparison becomes a flag moved into a register.
    const uint32_t is_digit = uint32_t(digit < 10);
    const uint32_t is_letter = uint32_t(letter < 6);
    return {(digit & (0u - is_digit)) | ((letter + 10) & (0u - is_letter)), is_digit | is_letter};
}

}  // namespace

uint32_t plat_hex_decode(const char* text, uint32_t text_length, uint8_t* data,
                         uint32_t data_length) {
    if (!text || !data || text_length / 2 < data_length) {
        return 0;
    }
    for (uint32_t i = 0; i < data_length; ++i) {
        const Nibble high = nibble_of(text[2 * i]);
        const Nibble low = nibble_of(text[2 * i + 1]);
        if ((high.valid & low.valid) != 0) {
            data[i] = static_cast<uint8_t>(high.value << 4 | low.value);
            continue;
        }
        // Anything but two digits reads as the C library's strtoul reads it.
        const char pair[3] = {text[2 * i], text[2 * i + 1], '\0'};
        data[i] = static_cast<uint8_t>(plat_strtoul(pair, nullptr, 16));
    }
    return 0;
}
