/*
 * Converts single code points to UTF-8 and byte runs to and from hexadecimal digits, working
 * purely on the arguments and the caller's buffers.
 */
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

uint32_t plat_hex_decode(const char* text, uint32_t text_length, uint8_t* data,
                         uint32_t data_length) {
    if (!text || !data || text_length / 2 < data_length) {
        return 0;
    }
    for (uint32_t i = 0; i < data_length; ++i) {
        const char pair[3] = {text[2 * i], text[2 * i + 1], '\0'};
        data[i] = static_cast<uint8_t>(plat_strtoul(pair, nullptr, 16));
    }
    return 0;
}
