// The values shared with the service: the qv-crypt-2 master key and the key-agreement group.
// They come from the build settings only.
#pragma once

#include <cstdint>

inline constexpr uint32_t kMasterKeyLength = 16;
inline constexpr uint32_t kDhPrimeLength = 98;

const uint8_t* crypt_master_key();
/* The master key, kMasterKeyLength bytes of static storage; never null. */
const uint8_t* dh_prime();
/* p, big-endian, kDhPrimeLength bytes. */
uint8_t dh_generator();
/* g, the group's generator. */
