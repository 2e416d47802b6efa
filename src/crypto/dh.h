// Diffie-Hellman key agreement over the fixed 784-bit group, key blobs and the wrapped-key
// record. Every failure here is one of the kDh* causes; the library's callers fold them to 1.
#pragma once

#include <cstdint>

#include "platform/checked.h"

inline constexpr uint32_t kDhKeyPrivate = 0;
inline constexpr uint32_t kDhKeyPublic = 1;

inline constexpr uint32_t kDhBlobVersion = 148;
inline constexpr uint32_t kDhValueLength = 98;     // y and x in a blob, left-padded
inline constexpr uint32_t kDhExponentLength = 96;  // random bytes drawn for x
inline constexpr uint32_t kDhPublicBlobLength = 108;
inline constexpr uint32_t kDhPrivateBlobLength = 210;
inline constexpr uint32_t kDhWrapMaxKey = 16;         // the pad is one MD5 digest
inline constexpr uint32_t kDhWrappedKeyLength = 137;  // record for a 16-byte key

// Both numbers at the blob's fixed width, so nothing that reads or writes them takes a time or a
// length that depends on their value.
struct DhKey {
    uint32_t type;              // kDhKeyPrivate (x and y) or kDhKeyPublic (y only)
    uint8_t x[kDhValueLength];  // big-endian, left-padded; zero in a public key
    uint8_t y[kDhValueLength];  // big-endian, left-padded, below p
    uint8_t x_reduced;          // x came wider than 98 bytes and is held modulo p - 1
};

void dh_free_key(DhKey* key);
/* Operations that fill a key initialise it themselves and, on failure, leave it wiped. The key
   owns no block; dh_free_key wipes it and also accepts a zero-filled key or null. */

WOM_WUR uint32_t dh_make_key(DhKey* key);
/* x from 96 fresh random bytes, y = g^x mod p, into the caller's *key. kDhBadArgument for a
   null key, kDhRandomFailure, the codes of dh_key_from_exponent, else kCryptOk. */
WOM_WUR uint32_t dh_key_from_exponent(const uint8_t* x, uint32_t x_length, DhKey* key);
/* The same from given exponent bytes (big-endian): for fixed keys in tests and fuzzers. Up to 98
   bytes are placed at their fixed width; a wider exponent is reduced modulo p - 1 (the same key,
   which dh_export_key then refuses as it always has). kDhBadArgument for a null argument,
   kDhMathFailure, else kCryptOk. */

WOM_WUR uint32_t dh_export_key(const DhKey* key, uint32_t type, uint8_t* blob, uint32_t room,
                               uint32_t* blob_length);
/* Writes the blob of the requested type (the private type needs a private key) into the
   caller's blob of room bytes. kDhBadArgument, kDhInvalidType, kDhNotPrivate, kDhInvalidKey,
   kDhBufferTooSmall, else kCryptOk. */
WOM_WUR uint32_t dh_import_key(const uint8_t* blob, uint32_t length, DhKey* key);
/* Fills the caller's *key from a blob. Lengths come from the blob and must fit in it; y must
   lie in 2..p-2; x is taken as dh_key_from_exponent takes it. kDhBadArgument, kDhInvalidType,
   kDhInvalidPacket, kDhInvalidKey, kDhMathFailure, else kCryptOk. */

WOM_WUR uint32_t dh_shared_secret(const DhKey* own, const DhKey* peer, uint8_t* out, uint32_t room,
                                  uint32_t* out_length);
/* peer.y ^ own.x mod p as a minimal-length big-endian string (at most 98 bytes) into the
   caller's out; with a room of 98 or more all 98 bytes are written (zeros after the secret) and
   neither the time taken nor what is touched depends on the secret. kDhBadArgument,
   kDhNotPrivate, kDhInvalidKey, kDhMathFailure, kDhBufferTooSmall, else kCryptOk. */

WOM_WUR uint32_t dh_wrap_key(const uint8_t* key, uint32_t key_length, uint8_t* record,
                             uint32_t room, uint32_t* record_length, const DhKey* recipient);
/* Wraps key_length (at most 16) bytes for recipient under a fresh ephemeral key into the
   caller's record. kDhBadArgument, kDhBufferTooSmall, the codes of dh_make_key and
   dh_shared_secret, else kCryptOk. */
WOM_WUR uint32_t dh_unwrap_key(const uint8_t* record, uint32_t length, uint8_t* key_out,
                               uint32_t* key_length, const DhKey* own);
/* key_length: in, the room of key_out (the most accepted); out, the bytes recovered.
   kDhBadArgument, kDhNotPrivate, kDhInvalidPacket, kDhBufferTooSmall, the codes of
   dh_shared_secret, else kCryptOk. */
