#include "crypto/container.h"
#include "crypto/crypt.h"
#include "crypto/dh.h"
#include "crypto/key_text.h"
#include "crypto/md5.h"
#include "crypto/tea.h"
#include "platform/encoding.h"
#include "platform/memory.h"

namespace {

constexpr uint32_t kBodyKeyLength = 16;

// The digest binds the body key to both the plain and the enciphered body, so a wrong private
// key or a swapped record shows up as a mismatch.
void body_digest(const uint8_t* body_key, const uint8_t* plain, const uint8_t* enciphered,
                 uint32_t length, uint8_t digest[kMd5Length]) {
    Md5Context ctx;
    md5_init(&ctx);
    // Sealing and opening must hash in the same order. Because the plain body is included, an
    // opening has to decipher before it can compare.
    md5_update(&ctx, body_key, kBodyKeyLength);
    md5_update(&ctx, plain, length);
    md5_update(&ctx, enciphered, length);
    md5_update(&ctx, body_key, kBodyKeyLength);
    md5_final(&ctx, digest);
}

// Key texts are hex of a blob; the text is measured only as far as its fixed length.
uint32_t import_key_text(const char* text, uint32_t text_length, uint8_t* blob, DhKey* key) {
    if (!crypt_key_text_fits(text, text_length)) {
        return kCryptBadArgument;
    }
    plat_hex_decode(text, text_length, blob, text_length / 2);
    uint32_t rc = dh_import_key(blob, text_length / 2, key);
    plat_mem_wipe(blob, text_length / 2);
    return rc == kCryptOk ? kCryptOk : kCryptKeyAgreementFailed;
}

}  // namespace

uint32_t container_seal_public(const char* public_text, const uint8_t* plain, uint32_t plain_length,
                               uint8_t* room, uint32_t room_length, uint32_t* container_length) {
    if (plain == nullptr || plain_length == 0 || room == nullptr || container_length == nullptr) {
        return kCryptBadArgument;
    }
    if (!crypt_key_text_fits(public_text, kPublicKeyTextLength)) {
        return kCryptBadArgument;
    }
    if (room_length < kContainerPublicRoomOverhead ||
        plain_length > room_length - kContainerPublicRoomOverhead) {
        return kCryptBadArgument;
    }
    uint8_t blob[kDhPublicBlobLength];
    DhKey recipient;
    uint32_t rc = import_key_text(public_text, kPublicKeyTextLength, blob, &recipient);
    if (rc != kCryptOk) {
        return rc;
    }
    uint8_t body_key[kBodyKeyLength];
    rc = rand_bytes(body_key, sizeof(body_key));
    uint8_t record[kContainerWrappedMax];
    uint32_t w = 0;
    if (rc == kCryptOk &&
        dh_wrap_key(body_key, kBodyKeyLength, record, sizeof(record), &w, &recipient) != kCryptOk) {
        rc = kCryptKeyAgreementFailed;
    }
    dh_free_key(&recipient);
    if (rc == kCryptOk) {
        container_write_header(room, w, plain_length);
        plat_mem_copy(room + kContainerHeaderLength, record, w);
        rc = rand_bytes(room + kContainerHeaderLength + w, kContainerIvLength);
    }
    if (rc == kCryptOk) {
        uint8_t* iv = room + kContainerHeaderLength + w;
        uint8_t* body = iv + kContainerIvLength;
        tea_ofb(body_key, iv, plain, plain_length, body);
        body_digest(body_key, plain, body, plain_length, body + plain_length);
        *container_length = plain_length + w + kContainerFixedOverhead;
    }
    plat_mem_wipe(body_key, sizeof(body_key));
    return rc;
}

uint32_t container_open_public(const char* private_text, const uint8_t* container,
                               uint32_t container_length, uint8_t* plain, uint32_t plain_room,
                               uint32_t* plain_length) {
    if (container == nullptr || plain == nullptr || plain_length == nullptr) {
        return kCryptBadArgument;
    }
    if (!crypt_key_text_fits(private_text, kPrivateKeyTextLength)) {
        return kCryptBadArgument;
    }
    ContainerHeader header;
    uint32_t rc = container_locate(container, container_length, plain_room, true, &header);
    if (rc != kCryptOk) {
        return rc;
    }
    uint8_t blob[kDhPrivateBlobLength];
    DhKey own;
    rc = import_key_text(private_text, kPrivateKeyTextLength, blob, &own);
    if (rc != kCryptOk) {
        return rc;
    }
    const uint32_t n = header.body_length, w = header.wrapped_length;
    uint8_t body_key[kBodyKeyLength];
    uint32_t k = kBodyKeyLength;
    if (dh_unwrap_key(container + kContainerHeaderLength, w, body_key, &k, &own) != kCryptOk) {
        rc = kCryptKeyAgreementFailed;
    } else if (k < kBodyKeyLength) {
        rc = kCryptShortKey;
    }
    dh_free_key(&own);
    if (rc == kCryptOk) {
        const uint8_t* iv = container + kContainerHeaderLength + w;
        const uint8_t* body = iv + kContainerIvLength;
        tea_ofb(body_key, iv, body, n, plain);
        uint8_t digest[kMd5Length];
        body_digest(body_key, plain, body, n, digest);
        if (plat_mem_compare(digest, body + n, kMd5Length) != 0) {
            plat_mem_wipe(plain, n);
            rc = kCryptMalformed;
        } else {
            *plain_length = n;
        }
    }
    plat_mem_wipe(body_key, sizeof(body_key));
    return rc;
}
