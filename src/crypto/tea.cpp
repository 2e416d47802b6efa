/*
 * Enciphers a register repeatedly with tea_encipher_block and XORs it onto the data; tea_ofb
 * restarts from the iv on every call, so a message split over two calls does not continue the
 * stream.
 */
#include "crypto/tea.h"

#include "platform/bytes.h"
#include "platform/memory.h"

namespace {

constexpr uint32_t kDelta = 0x9E3779B9;
constexpr int kCycles = 32;

}  // namespace

void tea_encipher_block(const uint8_t key[kTeaKeyLength], uint8_t block[kTeaBlockLength]) {
    const uint32_t k0 = bytes_load_le32(key), k1 = bytes_load_le32(key + 4),
                   k2 = bytes_load_le32(key + 8), k3 = bytes_load_le32(key + 12);
    uint32_t y = bytes_load_le32(block), z = bytes_load_le32(block + 4), sum = 0;
    for (int i = 0; i < kCycles; ++i) {
        sum += kDelta;
        y += ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
        // Takes the y just updated above, so these two steps cannot be swapped.
        z += ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
    }
    bytes_store_le32(y, block);
    bytes_store_le32(z, block + 4);
}

void tea_ofb(const uint8_t key[kTeaKeyLength], const uint8_t iv[kTeaIvLength], const uint8_t* input,
             uint32_t length, uint8_t* output) {
    uint8_t reg[kTeaBlockLength];
    for (uint32_t i = 0; i < kTeaBlockLength; ++i) {
        reg[i] = iv[i];
    }
    for (uint32_t i = 0; i < length; ++i) {
        // Holds at i = 0 too, so the raw iv is never XORed onto data; 20 bytes encipher at 0, 8
        // and 16, leaving four register bytes unused.
        if (i % kTeaBlockLength == 0) {
            tea_encipher_block(key, reg);
        }
        output[i] = input[i] ^ reg[i % kTeaBlockLength];
    }
    // The register is key stream; it does not outlive the call.
    plat_mem_wipe(reg, sizeof(reg));
}
