#include "crypto/md5.h"

#include <cstring>

#include "platform/bytes.h"
#include "platform/memory.h"

namespace {

// n must lie in 1..31: with 0 the right shift would be by 32, which is undefined. The steps use 4
// to 23.
uint32_t rotl(uint32_t v, uint32_t n) {
    return (v << n) | (v >> (32 - n));
}

// One step per line, its message word, constant and shift written in: no table look-ups and no
// branch inside the 64 steps. The word and constant are added first and each function is
// written so the previous step's result (x) enters as late as it can: that chain sets the pace.
#define WOM_MD5_STEP(f, a, b, c, d, word, constant, shift) \
    a = b + rotl(a + (word) + (constant) + f(b, c, d), shift)
// Takes the bit of y where x is 1 and the bit of z where x is 0, without needing ~x. With x =
// 1100, y = 1010 and z = 0110, y ^ z is 1100, masking by x keeps 1100, and the last xor gives
// 1010.
#define WOM_MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// (x & z) | (y & ~z) with disjoint halves, so an addition: y & ~z does not wait for x.
#define WOM_MD5_G(x, y, z) (((y) & ~(z)) + ((x) & (z)))
#define WOM_MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define WOM_MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

// Mixes one block into state. Each step overwrites one variable, and the argument order rotates
// from line to line in place of moving values around; after four steps the names are back in their
// first order.
void transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        // Loading byte by byte order as little-endian keeps the digest the same on every host and
        // needs no aligned input.
        m[i] = bytes_load_le32(block + 4 * i);
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    WOM_MD5_STEP(WOM_MD5_F, a, b, c, d, m[0], 0xd76aa478, 7);
    WOM_MD5_STEP(WOM_MD5_F, d, a, b, c, m[1], 0xe8c7b756, 12);
    WOM_MD5_STEP(WOM_MD5_F, c, d, a, b, m[2], 0x242070db, 17);
    WOM_MD5_STEP(WOM_MD5_F, b, c, d, a, m[3], 0xc1bdceee, 22);
    WOM_MD5_STEP(WOM_MD5_F, a, b, c, d, m[4], 0xf57c0faf, 7);
    WOM_MD5_STEP(WOM_MD5_F, d, a, b, c, m[5], 0x4787c62a, 12);
    WOM_MD5_STEP(WOM_MD5_F, c, d, a, b, m[6], 0xa8304613, 17);
    WOM_MD5_STEP(WOM_MD5_F, b, c, d, a, m[7], 0xfd469501, 22);
    WOM_MD5_STEP(WOM_MD5_F, a, b, c, d, m[8], 0x698098d8, 7);
    WOM_MD5_STEP(WOM_MD5_F, d, a, b, c, m[9], 0x8b44f7af, 12);
    WOM_MD5_STEP(WOM_MD5_F, c, d, a, b, m[10], 0xffff5bb1, 17);
    WOM_MD5_STEP(WOM_MD5_F, b, c, d, a, m[11], 0x895cd7be, 22);
    WOM_MD5_STEP(WOM_MD5_F, a, b, c, d, m[12], 0x6b901122, 7);
    WOM_MD5_STEP(WOM_MD5_F, d, a, b, c, m[13], 0xfd987193, 12);
    WOM_MD5_STEP(WOM_MD5_F, c, d, a, b, m[14], 0xa679438e, 17);
    WOM_MD5_STEP(WOM_MD5_F, b, c, d, a, m[15], 0x49b40821, 22);

    // The second round takes word (5i + 1) mod 16 at its step i: 1, 6, 11, 0 and so on.
    WOM_MD5_STEP(WOM_MD5_G, a, b, c, d, m[1], 0xf61e2562, 5);
    WOM_MD5_STEP(WOM_MD5_G, d, a, b, c, m[6], 0xc040b340, 9);
    WOM_MD5_STEP(WOM_MD5_G, c, d, a, b, m[11], 0x265e5a51, 14);
    WOM_MD5_STEP(WOM_MD5_G, b, c, d, a, m[0], 0xe9b6c7aa, 20);
    WOM_MD5_STEP(WOM_MD5_G, a, b, c, d, m[5], 0xd62f105d, 5);
    WOM_MD5_STEP(WOM_MD5_G, d, a, b, c, m[10], 0x02441453, 9);
    WOM_MD5_STEP(WOM_MD5_G, c, d, a, b, m[15], 0xd8a1e681, 14);
    WOM_MD5_STEP(WOM_MD5_G, b, c, d, a, m[4], 0xe7d3fbc8, 20);
    WOM_MD5_STEP(WOM_MD5_G, a, b, c, d, m[9], 0x21e1cde6, 5);
    WOM_MD5_STEP(WOM_MD5_G, d, a, b, c, m[14], 0xc33707d6, 9);
    WOM_MD5_STEP(WOM_MD5_G, c, d, a, b, m[3], 0xf4d50d87, 14);
    WOM_MD5_STEP(WOM_MD5_G, b, c, d, a, m[8], 0x455a14ed, 20);
    WOM_MD5_STEP(WOM_MD5_G, a, b, c, d, m[13], 0xa9e3e905, 5);
    WOM_MD5_STEP(WOM_MD5_G, d, a, b, c, m[2], 0xfcefa3f8, 9);
    WOM_MD5_STEP(WOM_MD5_G, c, d, a, b, m[7], 0x676f02d9, 14);
    WOM_MD5_STEP(WOM_MD5_G, b, c, d, a, m[12], 0x8d2a4c8a, 20);

    // The third round takes word (3i + 5) mod 16: 5, 8, 11, 14, 1.
    WOM_MD5_STEP(WOM_MD5_H, a, b, c, d, m[5], 0xfffa3942, 4);
    WOM_MD5_STEP(WOM_MD5_H, d, a, b, c, m[8], 0x8771f681, 11);
    WOM_MD5_STEP(WOM_MD5_H, c, d, a, b, m[11], 0x6d9d6122, 16);
    WOM_MD5_STEP(WOM_MD5_H, b, c, d, a, m[14], 0xfde5380c, 23);
    WOM_MD5_STEP(WOM_MD5_H, a, b, c, d, m[1], 0xa4beea44, 4);
    WOM_MD5_STEP(WOM_MD5_H, d, a, b, c, m[4], 0x4bdecfa9, 11);
    WOM_MD5_STEP(WOM_MD5_H, c, d, a, b, m[7], 0xf6bb4b60, 16);
    WOM_MD5_STEP(WOM_MD5_H, b, c, d, a, m[10], 0xbebfbc70, 23);
    WOM_MD5_STEP(WOM_MD5_H, a, b, c, d, m[13], 0x289b7ec6, 4);
    WOM_MD5_STEP(WOM_MD5_H, d, a, b, c, m[0], 0xeaa127fa, 11);
    WOM_MD5_STEP(WOM_MD5_H, c, d, a, b, m[3], 0xd4ef3085, 16);
    WOM_MD5_STEP(WOM_MD5_H, b, c, d, a, m[6], 0x04881d05, 23);
    WOM_MD5_STEP(WOM_MD5_H, a, b, c, d, m[9], 0xd9d4d039, 4);
    WOM_MD5_STEP(WOM_MD5_H, d, a, b, c, m[12], 0xe6db99e5, 11);
    WOM_MD5_STEP(WOM_MD5_H, c, d, a, b, m[15], 0x1fa27cf8, 16);
    WOM_MD5_STEP(WOM_MD5_H, b, c, d, a, m[2], 0xc4ac5665, 23);

    // The fourth round takes word 7i mod 16: 0, 7, 14, 5, 12.
    WOM_MD5_STEP(WOM_MD5_I, a, b, c, d, m[0], 0xf4292244, 6);
    WOM_MD5_STEP(WOM_MD5_I, d, a, b, c, m[7], 0x432aff97, 10);
    WOM_MD5_STEP(WOM_MD5_I, c, d, a, b, m[14], 0xab9423a7, 15);
    WOM_MD5_STEP(WOM_MD5_I, b, c, d, a, m[5], 0xfc93a039, 21);
    WOM_MD5_STEP(WOM_MD5_I, a, b, c, d, m[12], 0x655b59c3, 6);
    WOM_MD5_STEP(WOM_MD5_I, d, a, b, c, m[3], 0x8f0ccc92, 10);
    WOM_MD5_STEP(WOM_MD5_I, c, d, a, b, m[10], 0xffeff47d, 15);
    WOM_MD5_STEP(WOM_MD5_I, b, c, d, a, m[1], 0x85845dd1, 21);
    WOM_MD5_STEP(WOM_MD5_I, a, b, c, d, m[8], 0x6fa87e4f, 6);
    WOM_MD5_STEP(WOM_MD5_I, d, a, b, c, m[15], 0xfe2ce6e0, 10);
    WOM_MD5_STEP(WOM_MD5_I, c, d, a, b, m[6], 0xa3014314, 15);
    WOM_MD5_STEP(WOM_MD5_I, b, c, d, a, m[13], 0x4e0811a1, 21);
    WOM_MD5_STEP(WOM_MD5_I, a, b, c, d, m[4], 0xf7537e82, 6);
    WOM_MD5_STEP(WOM_MD5_I, d, a, b, c, m[11], 0xbd3af235, 10);
    WOM_MD5_STEP(WOM_MD5_I, c, d, a, b, m[2], 0x2ad7d2bb, 15);
    WOM_MD5_STEP(WOM_MD5_I, b, c, d, a, m[9], 0xeb86d391, 21);

    // Adding to the old state, not replacing it, chains this block to the earlier ones and keeps
    // the steps from simply being run backwards.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef WOM_MD5_STEP
#undef WOM_MD5_F
#undef WOM_MD5_G
#undef WOM_MD5_H
#undef WOM_MD5_I

}  // namespace

void md5_init(Md5Context* ctx) {
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
    // The buffer can stay uninitialised: a count of zero says that none of it is in use.
    ctx->bit_count = 0;
}

void md5_update(Md5Context* ctx, const void* data, uint32_t length) {
    const uint8_t* in = static_cast<const uint8_t*>(data);
    // Bytes waiting in the buffer, 0 to 63, derived from the count; it must be read before the
    // count moves on. With 60 waiting and 10 new bytes, 4 complete the block and the other 6 start
    // the next one.
    uint32_t used = uint32_t(ctx->bit_count >> 3) & 63;
    // Widened before the shift, because a length of 2^29 or more would lose its top bits in 32-bit
    // arithmetic.
    ctx->bit_count += uint64_t(length) << 3;
    if (used != 0) {
        uint32_t take = 64 - used;
        if (take > length) {
            take = length;
        }
        std::memcpy(ctx->buffer + used, in, take);
        in += take;
        length -= take;
        // The block is still short, so all input is now in the buffer and transform has to wait.
        if (used + take < 64) {
            return;
        }
        transform(ctx->state, ctx->buffer);
    }
    // Whole blocks are hashed straight from the input, without a detour through the buffer.
    while (length >= 64) {
        transform(ctx->state, in);
        in += 64;
        length -= 64;
    }
    // The buffer is free by now, so the remaining 1 to 63 bytes go to its front.
    if (length != 0) {
        std::memcpy(ctx->buffer, in, length);
    }
}

void md5_final(Md5Context* ctx, uint8_t digest[kMd5Length]) {
    uint8_t length_bytes[8];
    for (int i = 0; i < 8; ++i) {
        length_bytes[i] = uint8_t(ctx->bit_count >> (8 * i));
    }
    static const uint8_t kPadding[64] = {0x80};
    uint32_t used = uint32_t(ctx->bit_count >> 3) & 63;
    md5_update(ctx, kPadding, used < 56 ? 56 - used : 120 - used);
    md5_update(ctx, length_bytes, 8);
    for (int i = 0; i < 4; ++i) {
        bytes_store_le32(ctx->state[i], digest + 4 * i);
    }
    // The context held key material more often than not.
    plat_mem_wipe(ctx, sizeof(*ctx));
}

void md5_digest(const void* data, uint32_t length, uint8_t digest[kMd5Length]) {
    Md5Context ctx;
    md5_init(&ctx);
    md5_update(&ctx, data, length);
    md5_final(&ctx, digest);
}

namespace {

// All ones when a < b, else zero; both below 2^31.
uint32_t mask_below(uint32_t a, uint32_t b) {
    return 0u - ((a - b) >> 31);
}

uint32_t mask_equal(uint32_t a, uint32_t b) {
    return mask_below(a ^ b, 1);
}

}  // namespace

void md5_digest_hidden_length(const uint8_t* data, uint32_t room, uint32_t length,
                              uint8_t digest[kMd5Length]) {
    // The padded message ends in the block that holds the bit count.
    const uint32_t blocks = (room + 8) / 64 + 1;
    const uint32_t last = (length + 8) / 64;
    const uint64_t bits = uint64_t(length) << 3;
    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    uint32_t kept[4] = {};
    uint8_t block[64];
    for (uint32_t b = 0; b < blocks; ++b) {
        const uint32_t is_last = mask_equal(b, last);
        for (uint32_t j = 0; j < 64; ++j) {
            const uint32_t at = b * 64 + j;
            const uint32_t byte = at < room ? data[at] : 0;
            uint32_t value = (byte & mask_below(at, length)) | (0x80 & mask_equal(at, length));
            if (j >= 56) {
                value |= uint32_t(uint8_t(bits >> (8 * (j - 56)))) & is_last;
            }
            block[j] = uint8_t(value);
        }
        transform(state, block);
        for (uint32_t i = 0; i < 4; ++i) {
            kept[i] = (state[i] & is_last) | (kept[i] & ~is_last);
        }
    }
    for (uint32_t i = 0; i < 4; ++i) {
        bytes_store_le32(kept[i], digest + 4 * i);
    }
    plat_mem_wipe(block, sizeof(block));
    plat_mem_wipe(state, sizeof(state));
    plat_mem_wipe(kept, sizeof(kept));
}
