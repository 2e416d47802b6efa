// The cipher library as the protocol code sees it: key texts, key pairs and the two entry
// points that wrap and unwrap message bodies. Codes are in crypto_errors.h.
#pragma once

#include <cstdint>

#include "crypto/crypto_errors.h"
#include "crypto/rand.h"
#include "platform/checked.h"

// Fixed lengths of the key texts, in characters, without a terminator.
inline constexpr uint32_t kKeyStringLength = 50;
inline constexpr uint32_t kPublicKeyTextLength = 216;
inline constexpr uint32_t kPrivateKeyTextLength = 420;
inline constexpr uint32_t kKeyStringKeyLength = 16;
inline constexpr uint32_t kKeyStringTagLength = 4;

inline constexpr const char* kSuiteSharedKey = "qv-crypt-2";
inline constexpr const char* kSuitePublicKey = "qv-crypt-3";

WOM_WUR uint32_t crypt_make_key_string(char* text, char* copy, const uint8_t* tag);
/* Writes a fresh 50-character key string (no terminator) into text and, when copy is not
   null, into copy. tag is 4 bytes or null for zeros. 0 or the random source's code. */
WOM_WUR uint32_t crypt_format_key_string(const uint8_t key[kKeyStringKeyLength], const uint8_t* tag,
                                         char* text);
/* The same for a given key (tests, fixed keys): kCryptBadArgument for a null key or text, else
   kCryptOk. */
WOM_WUR uint32_t crypt_check_key_string(const char* text, uint8_t key_out[kKeyStringKeyLength]);
/* Verifies a key string and writes its 16-byte key. kCryptBadArgument when the text is null,
   shorter than 50 characters or its check value does not match (key_out untouched). */

WOM_WUR uint32_t crypt_make_key_pair(char* public_text, char* private_text);
/* Writes a fresh key pair as texts: 216 and 420 characters, no terminator.
   0, kCryptNoMemory, or kCryptKeyAgreementFailed. */

WOM_WUR uint32_t crypt_encipher(const char* suite, const char* key_text, const uint8_t* plain,
                                uint32_t plain_length, uint8_t** out, uint32_t* out_length);
/* Wraps plain under suite ("qv-crypt-2": key string; "qv-crypt-3": recipient's public key text).
   On success out is a plat_alloc block holding out_length container bytes, the caller's to
   plat_free; on failure out is null and out_length 0. kCryptBadArgument, kCryptUnsupportedSuite,
   kCryptNoMemory, the codes of the container's sealing, else kCryptOk. */
WOM_WUR uint32_t crypt_decipher(const char* suite, const char* key_text, const uint8_t* container,
                                uint32_t container_length, uint8_t** out, uint32_t* out_length);
/* Unwraps a container ("qv-crypt-2": key string; "qv-crypt-3": own private key text). On
   success out (plat_alloc, the caller's to plat_free) holds out_length plain bytes and one extra
   zero byte; on failure out is null and out_length 0. kCryptBadArgument,
   kCryptUnsupportedSuite, kCryptMalformed, kCryptNoMemory, the codes of container_read_header
   and the container's opening, else kCryptOk. */
