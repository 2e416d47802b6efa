#include "crypto/p784_adx.h"

#include "crypto/p784.h"

#if WOM_P784_HAS_ADX
#include <cpuid.h>

namespace {

constexpr uint32_t kLimbs = kP784AdxLimbs;
static_assert(kLimbs * 64 - kP784Bits == 48, "the fold expects bit 784 at bit 16 of the top limb");

// clang-format off
// One partial product of a row: CF carries the low halves along the window, OF the high halves.
#define WOM_ADX_STEP(j, low, high)                 \
    "mulxq " #j "*8(%[x]), %[lo], %[hi]\n\t"       \
    "adcxq %[lo], %[" low "]\n\t"                  \
    "adoxq %[hi], %[" high "]\n\t"
#define WOM_ADX_ROW1 WOM_ADX_STEP(0, "w0", "w1")
#define WOM_ADX_ROW2 WOM_ADX_ROW1 WOM_ADX_STEP(1, "w1", "w2")
#define WOM_ADX_ROW3 WOM_ADX_ROW2 WOM_ADX_STEP(2, "w2", "w3")
#define WOM_ADX_ROW4 WOM_ADX_ROW3 WOM_ADX_STEP(3, "w3", "w4")
#define WOM_ADX_ROW5 WOM_ADX_ROW4 WOM_ADX_STEP(4, "w4", "w5")
#define WOM_ADX_ROW6 WOM_ADX_ROW5 WOM_ADX_STEP(5, "w5", "w6")
#define WOM_ADX_ROW7 WOM_ADX_ROW6 WOM_ADX_STEP(6, "w6", "w7")
#define WOM_ADX_ROW_ASM(body, top)                                                         \
    __asm__("xorl %k[lo], %k[lo]\n\t" body "adcq $0, %[" top "]"                            \
            : [w0] "+r"(w[0]), [w1] "+r"(w[1]), [w2] "+r"(w[2]), [w3] "+r"(w[3]),         \
              [w4] "+r"(w[4]), [w5] "+r"(w[5]), [w6] "+r"(w[6]), [w7] "+r"(w[7]),         \
              [lo] "=&r"(lo), [hi] "=&r"(hi)                                              \
            : [x] "r"(x), "d"(m), "m"(*reinterpret_cast<const uint64_t(*)[N]>(x))          \
            : "cc")
// clang-format on

// w[0..N] += x[0..N-1] * m, with w[N] zero before, so nothing carries out: one row of a
// product, its window of limbs held in registers.
template <uint32_t N>
inline void row(uint64_t (&w)[8], const uint64_t* x, uint64_t m) {
    static_assert(N >= 1 && N <= 7, "rows of one to seven limbs");
    uint64_t lo, hi;
    if constexpr (N == 1) {
        WOM_ADX_ROW_ASM(WOM_ADX_ROW1, "w1");
    } else if constexpr (N == 2) {
        WOM_ADX_ROW_ASM(WOM_ADX_ROW2, "w2");
    } else if constexpr (N == 3) {
        WOM_ADX_ROW_ASM(WOM_ADX_ROW3, "w3");
    } else if constexpr (N == 4) {
        WOM_ADX_ROW_ASM(WOM_ADX_ROW4, "w4");
    } else if constexpr (N == 5) {
        WOM_ADX_ROW_ASM(WOM_ADX_ROW5, "w5");
    } else if constexpr (N == 6) {
        WOM_ADX_ROW_ASM(WOM_ADX_ROW6, "w6");
    } else {
        WOM_ADX_ROW_ASM(WOM_ADX_ROW7, "w7");
    }
}

#undef WOM_ADX_ROW_ASM
#undef WOM_ADX_ROW7
#undef WOM_ADX_ROW6
#undef WOM_ADX_ROW5
#undef WOM_ADX_ROW4
#undef WOM_ADX_ROW3
#undef WOM_ADX_ROW2
#undef WOM_ADX_ROW1
#undef WOM_ADX_STEP

// The window after a row: its lowest limb is final and leaves; grow new limbs come in at the
// top as zeros.
template <uint32_t Kept>
inline uint64_t slide(uint64_t (&w)[8], uint32_t grow) {
    const uint64_t out = w[0];
    _Pragma("GCC unroll 8") for (uint32_t k = 0; k < Kept; ++k) {
        w[k] = w[k + 1];
    }
    _Pragma("GCC unroll 8") for (uint32_t k = Kept; k < 8; ++k) {
        w[k] = k < Kept + grow ? 0 : w[k];
    }
    return out;
}

// out[0..12 + N] = x[0..N-1] * b, the window sliding one limb per row of b.
template <uint32_t N>
inline void strip(const uint64_t* x, const uint64_t* b, uint64_t* out) {
    uint64_t w[8] = {};
    _Pragma("GCC unroll 16") for (uint32_t i = 0; i < kLimbs; ++i) {
        row<N>(w, x, b[i]);
        out[i] = slide<N>(w, 1);
    }
    _Pragma("GCC unroll 16") for (uint32_t k = 0; k < N; ++k) {
        out[kLimbs + k] = w[k];
    }
}

// Rows First..Last of a triangle: row j adds a[j] * x[0..min(j - Base, Cap) - 1], each row's
// window starting one limb above the last; while rows grow the window gains two limbs, once
// they are Cap long one. The limbs leaving the window go to out from its start.
template <uint32_t First, uint32_t Last, uint32_t Base, uint32_t Cap>
inline void triangle(const uint64_t* a, const uint64_t* x, uint64_t* out, uint64_t (&w)[8]) {
    if constexpr (First <= Last) {
        constexpr uint32_t n = First - Base < Cap ? First - Base : Cap;
        constexpr uint32_t next = First + 1 - Base < Cap ? First + 1 - Base : Cap;
        row<n>(w, x, a[First]);
        out[0] = slide<n>(w, next + 1 - n);
        triangle<First + 1, Last, Base, Cap>(a, x, out + 1, w);
    }
}

}  // namespace

void p784_adx_square(const uint64_t a[kLimbs], uint64_t t[2 * kLimbs]) {
    // The products a[i] a[j] with i < j: those with i < 7 as rows j = 1..12 against a[0..6]
    // into t from limb 1, those with 7 <= i as rows j = 8..12 against a[7..11] into low from
    // limb 15; then twice the sum, with every a[i]^2 added on the diagonal.
    uint64_t w[8] = {};
    t[0] = 0;
    triangle<1, 12, 0, 7>(a, a, t + 1, w);
    _Pragma("GCC unroll 8") for (uint32_t k = 0; k < 7; ++k) {
        t[13 + k] = w[k];
    }
    uint64_t high[10];
    uint64_t v[8] = {};
    triangle<8, 12, 7, 5>(a, a + 7, high, v);
    _Pragma("GCC unroll 8") for (uint32_t k = 0; k < 5; ++k) {
        high[5 + k] = v[k];
    }
    for (uint32_t k = 20; k < 2 * kLimbs; ++k) {
        t[k] = 0;
    }
    unsigned char carry = 0;
    _Pragma("GCC unroll 16") for (uint32_t k = 0; k < 10; ++k) {
        unsigned long long sum;
        carry = __builtin_ia32_addcarryx_u64(carry, t[15 + k], high[k], &sum);
        t[15 + k] = sum;
    }
    t[25] += carry;
    uint64_t r0, r1, lo, hi;
    // clang-format off
#define WOM_ADX_DIAGONAL(i)                                        \
    "movq " #i "*8(%[a]), %%rdx\n\t"                               \
    "mulxq %%rdx, %[lo], %[hi]\n\t"                                \
    "movq (2*" #i ")*8(%[t]), %[r0]\n\t"                           \
    "movq (2*" #i "+1)*8(%[t]), %[r1]\n\t"                         \
    "adcxq %[r0], %[r0]\n\t"                                       \
    "adcxq %[r1], %[r1]\n\t"                                       \
    "adoxq %[lo], %[r0]\n\t"                                       \
    "adoxq %[hi], %[r1]\n\t"                                       \
    "movq %[r0], (2*" #i ")*8(%[t])\n\t"                           \
    "movq %[r1], (2*" #i "+1)*8(%[t])\n\t"
    __asm__("xorl %k[lo], %k[lo]\n\t"
            WOM_ADX_DIAGONAL(0) WOM_ADX_DIAGONAL(1) WOM_ADX_DIAGONAL(2) WOM_ADX_DIAGONAL(3)
            WOM_ADX_DIAGONAL(4) WOM_ADX_DIAGONAL(5) WOM_ADX_DIAGONAL(6) WOM_ADX_DIAGONAL(7)
            WOM_ADX_DIAGONAL(8) WOM_ADX_DIAGONAL(9) WOM_ADX_DIAGONAL(10) WOM_ADX_DIAGONAL(11)
            WOM_ADX_DIAGONAL(12)
            : [r0] "=&r"(r0), [r1] "=&r"(r1), [lo] "=&r"(lo), [hi] "=&r"(hi),
              "+m"(*reinterpret_cast<uint64_t(*)[2 * kLimbs]>(t))
            : [t] "r"(t), [a] "r"(a), "m"(*reinterpret_cast<const uint64_t(*)[kLimbs]>(a))
            : "cc", "rdx");
#undef WOM_ADX_DIAGONAL
    // clang-format on
}

namespace {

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
        // Below 2^807 now: bits 784 and up once more, times offset (below 2^44), at limb 0.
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
