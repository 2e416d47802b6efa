// MD5 (RFC 1321): the digest behind key checks, the random pool, wrapping pads and containers.
#pragma once

#include <cstdint>

inline constexpr uint32_t kMd5Length = 16;

struct Md5Context {
    uint32_t state[4];
    uint64_t bit_count;
    uint8_t buffer[64];
};

void md5_init(Md5Context* ctx);
/* Starts a digest in the caller's *ctx. */
void md5_update(Md5Context* ctx, const void* data, uint32_t length);
/* Adds length bytes of data (null only when length is 0). */
void md5_final(Md5Context* ctx, uint8_t digest[kMd5Length]);
/* Writes the digest and wipes the context. */
void md5_digest(const void* data, uint32_t length, uint8_t digest[kMd5Length]);
/* The digest of length bytes of data in one call. */
void md5_digest_hidden_length(const uint8_t* data, uint32_t room, uint32_t length,
                              uint8_t digest[kMd5Length]);
/* md5_digest of the first length bytes of data, which holds room bytes (length <= room, room
   below 2^28). Every byte of the room is read and every block the room can need is hashed,
   whatever length is, with no branch or index on it: for a value whose length is itself secret
   (a shared secret written without its leading zero bytes). */
