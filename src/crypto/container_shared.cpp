#include "crypto/container.h"
#include "crypto/crypt.h"
#include "crypto/group.h"
#include "crypto/md5.h"
#include "crypto/tea.h"
#include "platform/memory.h"

namespace {

// The header starts at 0, the wrapped key at 36, the IV at 52 and the body at 68, with the digest
// right behind it. A 100-byte body ends at 168, and its digest fills bytes 168 to 183.
constexpr uint32_t kWrappedAt = kContainerHeaderLength;           // 36
constexpr uint32_t kIvAt = kWrappedAt + kContainerSharedWrapped;  // 52
constexpr uint32_t kBodyAt = kIvAt + kContainerIvLength;          // 68

}  // namespace

uint32_t container_seal_shared(const char* key_string, const uint8_t* plain, uint32_t plain_length,
                               uint8_t* room, uint32_t room_length, uint32_t* container_length) {
    if (plain == nullptr || plain_length == 0 || room == nullptr || container_length == nullptr) {
        return kCryptBadArgument;
    }
    uint8_t string_key[kKeyStringKeyLength];
    uint32_t rc = crypt_check_key_string(key_string, string_key);
    if (rc != kCryptOk) {
        return rc;
    }
    if (room_length < kContainerSharedOverhead ||
        plain_length > room_length - kContainerSharedOverhead) {
        plat_mem_wipe(string_key, sizeof(string_key));
        return kCryptBadArgument;
    }
    container_write_header(room, kContainerSharedWrapped, plain_length);
    uint8_t message_key[kTeaKeyLength];
    rc = rand_bytes(message_key, sizeof(message_key));
    if (rc == kCryptOk) {
        tea_ofb(crypt_master_key(), string_key, message_key, kTeaKeyLength, room + kWrappedAt);
        rc = rand_bytes(room + kIvAt, kContainerIvLength);
    }
    if (rc == kCryptOk) {
        tea_ofb(message_key, room + kIvAt, plain, plain_length, room + kBodyAt);
        md5_digest(room + kBodyAt, plain_length, room + kBodyAt + plain_length);
        *container_length = plain_length + kContainerSharedOverhead;
    }
    plat_mem_wipe(message_key, sizeof(message_key));
    plat_mem_wipe(string_key, sizeof(string_key));
    return rc;
}

uint32_t container_open_shared(const char* key_string, const uint8_t* container,
                               uint32_t container_length, uint8_t* plain, uint32_t plain_room,
                               uint32_t* plain_length) {
    if (container == nullptr || plain == nullptr || plain_length == nullptr) {
        return kCryptBadArgument;
    }
    uint8_t string_key[kKeyStringKeyLength];
    uint32_t rc = crypt_check_key_string(key_string, string_key);
    if (rc != kCryptOk) {
        return rc;
    }
    ContainerHeader header;
    rc = container_locate(container, container_length, plain_room, false, &header);
    if (rc != kCryptOk) {
        plat_mem_wipe(string_key, sizeof(string_key));
        return rc;
    }
    const uint32_t n = header.body_length;
    const uint8_t* body = container + kBodyAt;
    uint8_t message_key[kTeaKeyLength];
    tea_ofb(crypt_master_key(), string_key, container + kWrappedAt, kTeaKeyLength, message_key);
    plat_mem_wipe(string_key, sizeof(string_key));
    // The digest covers the enciphered body only, so it is checked before anything is written.
    uint8_t digest[kMd5Length];
    md5_digest(body, n, digest);
    if (plat_mem_compare(digest, body + n, kMd5Length) != 0) {
        rc = kCryptMalformed;
    } else {
        tea_ofb(message_key, container + kIvAt, body, n, plain);
        *plain_length = n;
    }
    plat_mem_wipe(message_key, sizeof(message_key));
    return rc;
}
