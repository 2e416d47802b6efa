#include "crypto/rand.h"

#include <mutex>

#include "crypto/crypto_errors.h"
#include "crypto/md5.h"
#include "platform/memory.h"
#include "platform/os/random.h"

namespace {

// The pool is only ever mixed, never replaced: what a peer stirs in adds to it but cannot set
// it, and the system bytes make every draw unpredictable even to someone who saw the last one.
std::mutex g_lock;
constexpr uint32_t kBatchPieces = 8;
uint8_t g_pool[kMd5Length] = {};

void mix_locked(const uint8_t* data, uint32_t length) {
    Md5Context ctx;
    md5_init(&ctx);
    md5_update(&ctx, g_pool, kMd5Length);
    md5_update(&ctx, data, length);
    md5_final(&ctx, g_pool);
}

}  // namespace

uint32_t rand_stir(const uint8_t* data, uint32_t length) {
    if (data == nullptr || length == 0) {
        return kRandBadArgument;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    mix_locked(data, length);
    return kCryptOk;
}

uint32_t rand_bytes(uint8_t* out, uint32_t count) {
    if (out == nullptr || count == 0) {
        return kRandBadArgument;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    // Fresh system bytes for every piece of output, fetched for several pieces at a time: one
    // call for a whole exponent instead of one per digest.
    uint8_t system[kBatchPieces * kMd5Length];
    uint8_t digest[kMd5Length];
    for (uint32_t done = 0; done < count;) {
        const uint32_t left = count - done;
        const uint32_t pieces =
            left >= sizeof(system) ? kBatchPieces : (left + kMd5Length - 1) / kMd5Length;
        if (!os_random_fill(system, pieces * kMd5Length)) {
            plat_mem_fill(out, 0, count);
            plat_mem_wipe(system, sizeof(system));
            plat_mem_wipe(digest, sizeof(digest));
            return kRandSystemFailure;
        }
        for (uint32_t at = 0; at < pieces * kMd5Length; at += kMd5Length) {
            const uint32_t piece = count - done < kMd5Length ? count - done : kMd5Length;
            md5_digest(g_pool, kMd5Length, digest);
            for (uint32_t i = 0; i < piece; ++i) {
                out[done + i] = system[at + i] ^ digest[i];
            }
            // The pool moves on with bytes that never leave this function.
            mix_locked(system + at, kMd5Length);
            done += piece;
        }
    }
    plat_mem_wipe(system, sizeof(system));
    plat_mem_wipe(digest, sizeof(digest));
    return kCryptOk;
}
