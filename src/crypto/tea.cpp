#include "crypto/tea.h"

#include "crypto/wipe.h"

namespace {

constexpr uint32_t kDelta = 0x9E3779B9;
constexpr int kCycles = 32;

uint32_t load_le(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void store_le(uint32_t v, uint8_t* p) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

}  // namespace

void tea_encipher_block(const uint8_t key[kTeaKeyLength], uint8_t block[kTeaBlockLength]) {
    const uint32_t k0 = load_le(key), k1 = load_le(key + 4), k2 = load_le(key + 8),
                   k3 = load_le(key + 12);
    uint32_t y = load_le(block), z = load_le(block + 4), sum = 0;
    for (int i = 0; i < kCycles; ++i) {
        sum += kDelta;
        y += ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
        z += ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
    }
    store_le(y, block);
    store_le(z, block + 4);
}

void tea_ofb(const uint8_t key[kTeaKeyLength], const uint8_t iv[kTeaIvLength],
             const uint8_t* input, uint32_t length, uint8_t* output) {
    uint8_t reg[kTeaBlockLength];
    for (uint32_t i = 0; i < kTeaBlockLength; ++i) {
        reg[i] = iv[i];
    }
    for (uint32_t i = 0; i < length; ++i) {
        if (i % kTeaBlockLength == 0) {
            tea_encipher_block(key, reg);
        }
        output[i] = input[i] ^ reg[i % kTeaBlockLength];
    }
    // The register is key stream; it does not outlive the call.
    crypt_wipe(reg, sizeof(reg));
}
