#include "crypto/p784_adx.h"

#include "crypto/p784.h"

#if WOM_P784_HAS_ADX
#include <cpuid.h>

namespace {

constexpr uint32_t kLimbs = kP784AdxLimbs;
static_assert(kLimbs * 64 - kP784Bits == 48, "the fold expects bit 784 at bit 16 of the top limb");

// acc[0..n] += x[0..n-1] * m, with acc[n] zero before: one row of the product, its window of
// limbs held in registers. CF carries the low halves along, OF the high halves.
#define WOM_ADX_STEP(j, low, high) \
    "mulxq " #j                    \
    "*8(%[x]), %[lo], %[hi]\n\t"   \
    "adcxq %[lo], %[" low          \
    "]\n\t"                        \
    "adoxq %[hi], %[" high "]\n\t"

// Seven limbs of x (a[0..6]) against one limb m; w[7] is the fresh top.
inline void row7(uint64_t (&w)[8], const uint64_t* x, uint64_t m) {
    uint64_t lo, hi;
    __asm__("xorl %k[lo], %k[lo]\n\t" WOM_ADX_STEP(0, "w0", "w1") WOM_ADX_STEP(1, "w1", "w2")
                WOM_ADX_STEP(2, "w2", "w3") WOM_ADX_STEP(3, "w3", "w4") WOM_ADX_STEP(4, "w4", "w5")
                    WOM_ADX_STEP(5, "w5", "w6") WOM_ADX_STEP(6, "w6", "w7") "adcq $0, %[w7]"
            : [w0] "+r"(w[0]), [w1] "+r"(w[1]), [w2] "+r"(w[2]), [w3] "+r"(w[3]), [w4] "+r"(w[4]),
              [w5] "+r"(w[5]), [w6] "+r"(w[6]), [w7] "+r"(w[7]), [lo] "=&r"(lo), [hi] "=&r"(hi)
            : [x] "r"(x), "d"(m), "m"(*reinterpret_cast<const uint64_t(*)[7]>(x))
            : "cc");
}

// Six limbs of x (a[7..12]) against one limb m; w[6] is the fresh top.
inline void row6(uint64_t (&w)[7], const uint64_t* x, uint64_t m) {
    uint64_t lo, hi;
    __asm__("xorl %k[lo], %k[lo]\n\t" WOM_ADX_STEP(0, "w0", "w1") WOM_ADX_STEP(1, "w1", "w2")
                WOM_ADX_STEP(2, "w2", "w3") WOM_ADX_STEP(3, "w3", "w4") WOM_ADX_STEP(4, "w4", "w5")
                    WOM_ADX_STEP(5, "w5", "w6") "adcq $0, %[w6]"
            : [w0] "+r"(w[0]), [w1] "+r"(w[1]), [w2] "+r"(w[2]), [w3] "+r"(w[3]), [w4] "+r"(w[4]),
              [w5] "+r"(w[5]), [w6] "+r"(w[6]), [lo] "=&r"(lo), [hi] "=&r"(hi)
            : [x] "r"(x), "d"(m), "m"(*reinterpret_cast<const uint64_t(*)[6]>(x))
            : "cc");
}

#undef WOM_ADX_STEP

// out[0..12 + N] = x[0..N-1] * b, the window sliding one limb per row of b.
template <uint32_t N>
inline void strip(const uint64_t* x, const uint64_t* b, uint64_t* out) {
    static_assert(N == 6 || N == 7, "rows of six or seven limbs");
    uint64_t w[N + 1] = {};
    _Pragma("GCC unroll 16") for (uint32_t i = 0; i < kLimbs; ++i) {
        if constexpr (N == 7) {
            row7(w, x, b[i]);
        } else {
            row6(w, x, b[i]);
        }
        out[i] = w[0];
        _Pragma("GCC unroll 16") for (uint32_t k = 0; k < N; ++k) {
            w[k] = w[k + 1];
        }
        w[N] = 0;
    }
    _Pragma("GCC unroll 16") for (uint32_t k = 0; k < N; ++k) {
        out[kLimbs + k] = w[k];
    }
}

// One limb of the fold: acc = l + low(h * offset) + the previous high half.
#define WOM_ADX_FOLD(k, load, prev, next)       \
    load " " #k                                 \
         "*8(%[t]), %[acc]\n\t"                 \
         "mulxq " #k "*8(%[h]), %[lo], %[" next \
         "]\n\t"                                \
         "adcxq %[lo], %[acc]\n\t"              \
         "adoxq %[" prev                        \
         "], %[acc]\n\t"                        \
         "movq %[acc], " #k "*8(%[r])\n\t"

}  // namespace

bool p784_adx_supported() {
    static const bool supported = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) {
            return false;
        }
        const unsigned kBmi2 = 1u << 8, kAdx = 1u << 19;
        return (b & kBmi2) != 0 && (b & kAdx) != 0;
    }();
    return supported;
}

void p784_adx_product(const uint64_t a[kLimbs], const uint64_t b[kLimbs], uint64_t t[2 * kLimbs]) {
    // a[0..6] * b into t[0..19], a[7..12] * b into high[0..18], then high added at limb 7.
    strip<7>(a, b, t);
    uint64_t high[kLimbs + 6];
    strip<6>(a + 7, b, high);
    for (uint32_t k = kLimbs + 7; k < 2 * kLimbs; ++k) {
        t[k] = 0;
    }
    unsigned char carry = 0;
    _Pragma("GCC unroll 32") for (uint32_t k = 0; k < kLimbs + 6; ++k) {
        unsigned long long sum;
        carry = __builtin_ia32_addcarryx_u64(carry, t[7 + k], high[k], &sum);
        t[7 + k] = sum;
    }
}

void p784_adx_fold(const uint64_t t[2 * kLimbs], uint64_t r[kLimbs]) {
    // H = t >> 784, L = t mod 2^784; r = L + offset * H, then the part of r above bit 784 once
    // more times offset into the bottom limb.
    uint64_t h[kLimbs];
    _Pragma("GCC unroll 16") for (uint32_t k = 0; k < kLimbs; ++k) {
        h[k] = (t[kLimbs - 1 + k] >> 16) | (t[kLimbs + k] << 48);
    }
    uint64_t acc, lo, ha, hb;
    __asm__(
        "xorl %k[lo], %k[lo]\n\t"
        "movq 0(%[t]), %[acc]\n\t"
        "mulxq 0(%[h]), %[lo], %[ha]\n\t"
        "adcxq %[lo], %[acc]\n\t"
        "movq %[acc], 0(%[r])\n\t"  //
        WOM_ADX_FOLD(1, "movq", "ha", "hb") WOM_ADX_FOLD(2, "movq", "hb", "ha")
            WOM_ADX_FOLD(3, "movq", "ha", "hb") WOM_ADX_FOLD(4, "movq", "hb", "ha")
                WOM_ADX_FOLD(5, "movq", "ha", "hb") WOM_ADX_FOLD(6, "movq", "hb", "ha")
                    WOM_ADX_FOLD(7, "movq", "ha", "hb") WOM_ADX_FOLD(8, "movq", "hb", "ha")
                        WOM_ADX_FOLD(9, "movq", "ha", "hb") WOM_ADX_FOLD(10, "movq", "hb", "ha")
                            WOM_ADX_FOLD(11, "movq", "ha", "hb")
        // The top limb of L is its low 16 bits.
        WOM_ADX_FOLD(12, "movzwq", "hb", "ha")
        // Below 2^806 now: bits 784 and up once more, times offset (below 2^43), at limb 0.
        "movq %[acc], %[lo]\n\t"
        "shrq $16, %[lo]\n\t"
        "movzwl %w[acc], %k[acc]\n\t"
        "imulq %%rdx, %[lo]\n\t"
        "movq %[acc], 12*8(%[r])\n\t"
        "addq %[lo], 0(%[r])\n\t"
        "adcq $0, 1*8(%[r])\n\t"
        "adcq $0, 2*8(%[r])\n\t"
        "adcq $0, 3*8(%[r])\n\t"
        "adcq $0, 4*8(%[r])\n\t"
        "adcq $0, 5*8(%[r])\n\t"
        "adcq $0, 6*8(%[r])\n\t"
        "adcq $0, 7*8(%[r])\n\t"
        "adcq $0, 8*8(%[r])\n\t"
        "adcq $0, 9*8(%[r])\n\t"
        "adcq $0, 10*8(%[r])\n\t"
        "adcq $0, 11*8(%[r])\n\t"
        "adcq $0, 12*8(%[r])"
        : [acc] "=&r"(acc), [lo] "=&r"(lo), [ha] "=&r"(ha), [hb] "=&r"(hb),
          "+m"(*reinterpret_cast<uint64_t(*)[kLimbs]>(r))
        : [t] "r"(t), [h] "r"(h), [r] "r"(r), "d"(uint64_t{kP784Offset}),
          "m"(*reinterpret_cast<const uint64_t(*)[2 * kLimbs]>(t)),
          "m"(*reinterpret_cast<const uint64_t(*)[kLimbs]>(h))
        : "cc");
}

#undef WOM_ADX_FOLD

#else

bool p784_adx_supported() {
    return false;
}

#endif
