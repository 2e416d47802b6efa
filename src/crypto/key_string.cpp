#include "crypto/crypt.h"
#include "crypto/group.h"
#include "crypto/key_text.h"
#include "crypto/md5.h"
#include "platform/encoding.h"
#include "platform/memory.h"

namespace {

// Four bytes become 8 digits, which end the string at 42 + 8 = 50.
constexpr uint32_t kCheckLength = 4;
constexpr uint32_t kKeyOffset = 2;
constexpr uint32_t kTagOffset = kKeyOffset + 2 * kKeyStringKeyLength;    // 34
constexpr uint32_t kCheckOffset = kTagOffset + 2 * kKeyStringTagLength;  // 42

// Only a holder of the master key can make a check value that matches.
void check_value(const uint8_t* key, const uint8_t* tag, uint8_t out[kCheckLength]) {
    uint8_t digest[kMd5Length];
    Md5Context ctx;
    md5_init(&ctx);
    md5_update(&ctx, crypt_master_key(), kMasterKeyLength);
    md5_update(&ctx, key, kKeyStringKeyLength);
    md5_update(&ctx, tag, kKeyStringTagLength);
    md5_update(&ctx, crypt_master_key(), kMasterKeyLength);
    md5_final(&ctx, digest);
    plat_mem_copy(out, digest, kCheckLength);
    plat_mem_wipe(digest, sizeof(digest));
}

}  // namespace

uint32_t crypt_format_key_string(const uint8_t key[kKeyStringKeyLength], const uint8_t* tag,
                                 char* text) {
    if (key == nullptr || text == nullptr) {
        return kCryptBadArgument;
    }
    static const uint8_t kNoTag[kKeyStringTagLength] = {};
    // A missing tag is hashed and written as four zero bytes, so the layout and the check stay the
    // same with or without one.
    if (tag == nullptr) {
        tag = kNoTag;
    }
    uint8_t check[kCheckLength];
    check_value(key, tag, check);
    text[0] = '0';
    text[1] = '1';
    // Capacities are exact, so no terminator lands inside or after the 50 characters.
    plat_hex_encode(key, kKeyStringKeyLength, text + kKeyOffset, 2 * kKeyStringKeyLength);
    plat_hex_encode(tag, kKeyStringTagLength, text + kTagOffset, 2 * kKeyStringTagLength);
    plat_hex_encode(check, kCheckLength, text + kCheckOffset, 2 * kCheckLength);
    return kCryptOk;
}

uint32_t crypt_make_key_string(char* text, char* copy, const uint8_t* tag) {
    if (text == nullptr) {
        return kCryptBadArgument;
    }
    uint8_t key[kKeyStringKeyLength];
    uint32_t rc = rand_bytes(key, sizeof(key));
    if (rc != kCryptOk) {
        return rc;
    }
    // Only a null key or text is refused, and neither is null here.
    (void)crypt_format_key_string(key, tag, text);
    plat_mem_wipe(key, sizeof(key));
    if (copy != nullptr) {
        plat_mem_copy(copy, text, kKeyStringLength);
    }
    return kCryptOk;
}

uint32_t crypt_check_key_string(const char* text, uint8_t key_out[kKeyStringKeyLength]) {
    if (key_out == nullptr || !crypt_key_text_fits(text, kKeyStringLength)) {
        return kCryptBadArgument;
    }
    uint8_t key[kKeyStringKeyLength];
    uint8_t tag[kKeyStringTagLength];
    uint8_t given[kCheckLength];
    uint8_t expected[kCheckLength];
    plat_hex_decode(text + kKeyOffset, 2 * kKeyStringKeyLength, key, kKeyStringKeyLength);
    plat_hex_decode(text + kTagOffset, 2 * kKeyStringTagLength, tag, kKeyStringTagLength);
    plat_hex_decode(text + kCheckOffset, 2 * kCheckLength, given, kCheckLength);
    check_value(key, tag, expected);
    uint32_t rc = kCryptBadArgument;
    if (plat_mem_compare(given, expected, kCheckLength) == 0) {
        plat_mem_copy(key_out, key, kKeyStringKeyLength);
        rc = kCryptOk;
    }
    plat_mem_wipe(key, sizeof(key));
    return rc;
}
