// Key blobs from outside. Whatever imports must export again to a blob that imports to the
// same numbers, and an accepted public value must agree with the fixed private key.
//
// WOM_FUZZ_WRITE_SEEDS=<dir> writes the fixed key's blobs there and exits (that is how the seed
// corpus was made).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "crypto/crypto_errors.h"
#include "crypto/group.h"
#include "crypto_fuzz_keys.h"
#include "platform/memory.h"

namespace {

FuzzKeys g_keys;

void write_seed(const char* dir, const char* name, const char* hex) {
    uint8_t blob[kDhPrivateBlobLength];
    uint32_t length = uint32_t(std::strlen(hex) / 2);
    plat_hex_decode(hex, 2 * length, blob, length);
    FILE* f = std::fopen((std::string(dir) + "/" + name).c_str(), "wb");
    if (f == nullptr) {
        std::abort();
    }
    std::fwrite(blob, 1, length, f);
    std::fclose(f);
}

void write_seeds(const char* dir) {
    write_seed(dir, "seed-public", g_keys.public_text);
    write_seed(dir, "seed-private", g_keys.private_text);
    write_seed(dir, "seed-short-y",
               "9400010001"
               "0C01000000"
               "05");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_with_keys(&g_keys, write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) {
        return 0;
    }
    uint8_t* blob = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    std::memcpy(blob, data, size);
    DhKey key;
    uint32_t rc = dh_import_key(blob, uint32_t(size), &key);
    std::free(blob);
    if (rc != 0) {
        return 0;
    }
    uint8_t out[kDhPrivateBlobLength];
    uint32_t length = 0;
    if (dh_export_key(&key, kDhKeyPublic, out, sizeof(out), &length) != 0) {
        std::abort();  // an accepted y is below p, so it always fits 98 bytes
    }
    DhKey again;
    if (dh_import_key(out, length, &again) != 0 ||
        std::memcmp(again.y, key.y, sizeof(key.y)) != 0) {
        std::abort();
    }
    dh_free_key(&again);
    if (key.type == kDhKeyPrivate &&
        dh_export_key(&key, kDhKeyPrivate, out, sizeof(out), &length) == 0) {
        if (dh_import_key(out, length, &again) != 0 ||
            std::memcmp(again.x, key.x, sizeof(key.x)) != 0) {
            std::abort();
        }
        dh_free_key(&again);
    }
    uint8_t secret[kDhPrimeLength];
    uint32_t secret_length = 0;
    if (dh_shared_secret(&g_keys.key, &key, secret, sizeof(secret), &secret_length) != 0 ||
        secret_length == 0) {
        std::abort();
    }
    dh_free_key(&key);
    return 0;
}
