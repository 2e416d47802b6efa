// Fixed keys for the cipher fuzzers, derived from a constant seed so every run (and every
// crash reproduction) uses the same ones.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "crypto/crypt.h"
#include "crypto/dh.h"
#include "crypto/md5.h"
#include "platform/encoding.h"
#include "platform/memory.h"

struct FuzzKeys {
    char key_string[kKeyStringLength + 1];
    char public_text[kPublicKeyTextLength + 1];
    char private_text[kPrivateKeyTextLength + 1];
    DhKey key;
};

// Counter-mode MD5 over the seed: enough bytes for a 16-byte key and a 96-byte exponent.
inline void fuzz_seed_bytes(const char* seed, uint8_t* out, uint32_t count) {
    for (uint32_t block = 0; block * 16 < count; ++block) {
        Md5Context ctx;
        md5_init(&ctx);
        md5_update(&ctx, seed, uint32_t(std::strlen(seed)));
        md5_update(&ctx, &block, sizeof(block));
        uint8_t digest[16];
        md5_final(&ctx, digest);
        uint32_t take = count - block * 16 < 16 ? count - block * 16 : 16;
        std::memcpy(out + block * 16, digest, take);
    }
}

inline bool fuzz_make_keys(FuzzKeys* keys) {
    std::memset(keys, 0, sizeof(*keys));
    uint8_t string_key[16];
    fuzz_seed_bytes("wom fuzz key string", string_key, sizeof(string_key));
    // Key and text are arrays of their own here; only a null one is refused.
    (void)crypt_format_key_string(string_key, nullptr, keys->key_string);
    uint8_t x[kDhExponentLength];
    fuzz_seed_bytes("wom fuzz private key", x, sizeof(x));
    if (dh_key_from_exponent(x, sizeof(x), &keys->key) != 0) {
        return false;
    }
    uint8_t blob[kDhPrivateBlobLength];
    uint32_t length = 0;
    if (dh_export_key(&keys->key, kDhKeyPublic, blob, sizeof(blob), &length) != 0) {
        return false;
    }
    plat_hex_encode(blob, length, keys->public_text, sizeof(keys->public_text));
    if (dh_export_key(&keys->key, kDhKeyPrivate, blob, sizeof(blob), &length) != 0) {
        return false;
    }
    plat_hex_encode(blob, length, keys->private_text, sizeof(keys->private_text));
    return true;
}

// The start of every fuzzer with fixed keys: memory layer, keys, and, when
// WOM_FUZZ_WRITE_SEEDS names a folder, the target's seeds written there before exiting.
inline void fuzz_start_with_keys(FuzzKeys* keys, void (*write_seeds)(const char* dir)) {
    // Started once per process; a second start only says so.
    (void)plat_mem_init();
    if (!fuzz_make_keys(keys)) {
        std::abort();
    }
    if (const char* dir = std::getenv("WOM_FUZZ_WRITE_SEEDS")) {
        write_seeds(dir);
        std::exit(0);
    }
}
