#include "crypto/crypt.h"
#include "crypto/dh.h"
#include "platform/encoding.h"
#include "platform/memory.h"

uint32_t crypt_make_key_pair(char* public_text, char* private_text) {
    if (public_text == nullptr || private_text == nullptr) {
        return kCryptBadArgument;
    }
    plat_mem_fill(public_text, '0', kPublicKeyTextLength);
    plat_mem_fill(private_text, '0', kPrivateKeyTextLength);
    uint8_t* public_blob = static_cast<uint8_t*>(plat_alloc(kDhPublicBlobLength));
    uint8_t* private_blob = static_cast<uint8_t*>(plat_alloc(kDhPrivateBlobLength));
    if (public_blob == nullptr || private_blob == nullptr) {
        plat_free(public_blob);
        plat_free(private_blob);
        return kCryptNoMemory;
    }
    uint32_t rc = kCryptKeyAgreementFailed;
    DhKey key;
    if (dh_make_key(&key) == kCryptOk) {
        uint32_t public_length = 0, private_length = 0;
        if (dh_export_key(&key, kDhKeyPublic, public_blob, kDhPublicBlobLength, &public_length) ==
                kCryptOk &&
            dh_export_key(&key, kDhKeyPrivate, private_blob, kDhPrivateBlobLength,
                          &private_length) == kCryptOk) {
            plat_hex_encode(public_blob, public_length, public_text, kPublicKeyTextLength);
            plat_hex_encode(private_blob, private_length, private_text, kPrivateKeyTextLength);
            rc = kCryptOk;
        }
        dh_free_key(&key);
    }
    plat_mem_wipe(private_blob, kDhPrivateBlobLength);
    plat_free(public_blob);
    plat_free(private_blob);
    return rc;
}
