// TEA, enciphering direction only, and the output-feedback stream built on it. Key and block
// bytes are read as little-endian 32-bit words.
#pragma once

#include <cstdint>

inline constexpr uint32_t kTeaKeyLength = 16;
inline constexpr uint32_t kTeaBlockLength = 8;
inline constexpr uint32_t kTeaIvLength = 16;

void tea_encipher_block(const uint8_t key[kTeaKeyLength], uint8_t block[kTeaBlockLength]);
/* Enciphers one block in place under key. */

void tea_ofb(const uint8_t key[kTeaKeyLength], const uint8_t iv[kTeaIvLength], const uint8_t* input,
             uint32_t length, uint8_t* output);
/* Output byte i = input byte i XOR the register, which is re-enciphered before every 8th byte
   and starts as iv bytes 0-7 (bytes 8-15 travel along unused). The same call deciphers.
   output may equal input. */
