// Arithmetic modulo p = 2^784 - 1204157 on fixed-size limb arrays, for the key-agreement
// exponentiation. Limb is uint64_t (with a 128-bit Wide) or uint32_t (with a 64-bit Wide), so
// builds without a 128-bit type run the same code on 32-bit limbs. Nothing here allocates,
// branches on or indexes by a value: time and memory traffic depend on the sizes alone.
#pragma once

#include <cstdint>
#include <type_traits>

#include "crypto/p784.h"
#include "crypto/p784_adx.h"
#include "platform/memory.h"

// Every loop below has a trip count known at compile time; unrolled, the limbs stay in
// registers and the column bounds fold away.
#define WOM_P784_UNROLLED _Pragma("GCC unroll 64")

// The unrolled product and square are several kilobytes of code each: one copy of each, called,
// stays in the instruction cache, where a copy inlined at every call site would not.
#if defined(__GNUC__)
#define WOM_P784_OUT_OF_LINE __attribute__((noinline))
#else
#define WOM_P784_OUT_OF_LINE
#endif

// How the 64-bit field does its products: plain C++, x86-64 multiply-accumulate, or that with
// the MULX/ADX product and fold of p784_adx.h (only where the processor has them). Every form
// stays built and tested, so the plain one is held to the others.
enum class P784Arith { kPortable, kX64, kAdx };

#if defined(__GNUC__) && defined(__x86_64__)
inline constexpr P784Arith kP784DefaultArith = P784Arith::kX64;
#else
inline constexpr P784Arith kP784DefaultArith = P784Arith::kPortable;
#endif

template <typename Limb, typename Wide, P784Arith kArith = kP784DefaultArith>
struct P784Field {
    static constexpr uint32_t kLimbBits = 8 * sizeof(Limb);
    static constexpr uint32_t kLimbs = (kP784Bits + kLimbBits - 1) / kLimbBits;
    // Bit 784 lies in the top limb, kTopBits above its lowest bit (16 for both widths).
    static constexpr uint32_t kTopBits = kP784Bits % kLimbBits;
    static constexpr Limb kTopMask = (Limb(1) << kTopBits) - 1;
    static_assert(kTopBits != 0 && kP784Bits / kLimbBits == kLimbs - 1,
                  "the fold expects 2^784 inside the top limb");
    static_assert(sizeof(Wide) == 2 * sizeof(Limb), "Wide holds a limb product");

    // A residue below 2^784 (not necessarily below p; in the MULX/ADX form, a result of its
    // products is below 2^784 + 2^44), least significant limb first.
    struct Num {
        Limb v[kLimbs];
    };
    // A full product.
    struct Double {
        Limb v[2 * kLimbs];
    };

    // Keeps the optimiser from turning a mask back into a branch.
    static Limb barrier(Limb x) {
#if defined(__GNUC__)
        __asm__("" : "+r"(x));
#endif
        return x;
    }

    // All ones when x is zero, else zero.
    static Limb mask_if_zero(Limb x) {
        return barrier(Limb(Limb((x | Limb(0 - x)) >> (kLimbBits - 1)) - 1));
    }

    static Num one() {
        Num r{};
        r.v[0] = 1;
        return r;
    }

    // 98 big-endian bytes; every such value lies below 2^784.
    static Num from_bytes(const uint8_t in[kP784Bytes]) {
        Num r{};
        WOM_P784_UNROLLED
        for (uint32_t i = 0; i < kP784Bytes; ++i) {
            r.v[i / sizeof(Limb)] |= Limb(in[kP784Bytes - 1 - i]) << (8 * (i % sizeof(Limb)));
        }
        return r;
    }

    // The bytes of a fully reduced value. The MULX/ADX form leaves its products only partly
    // reduced (below 2^784 + 2^44, which its product and fold take as inputs), so the
    // subtraction it saves on every operation is made here, once per result.
    static void to_bytes(const Num& given, uint8_t out[kP784Bytes]) {
        Num a = given;
        if constexpr (kAdx) {
            final_subtract(a);
        }
        WOM_P784_UNROLLED
        for (uint32_t i = 0; i < kP784Bytes; ++i) {
            out[kP784Bytes - 1 - i] = uint8_t(a.v[i / sizeof(Limb)] >> (8 * (i % sizeof(Limb))));
        }
        plat_mem_wipe(&a, sizeof(a));
    }

    // x + y with the carry out in carry (0 or 1 in, 0 or 1 out).
    static Limb add_carry(Limb x, Limb y, Limb& carry) {
        Limb sum = x + y;
        Limb out = sum < x;
        sum += carry;
        carry = out | Limb(sum < carry);
        return sum;
    }

    // a < 2^784 + 2^43 into 0..p-1: p <= a exactly when a + offset reaches 2^784, and then the
    // result is that sum without its bit 784. Both are computed and one is kept by mask.
    static void final_subtract(Num& a) {
        Num sum;
        Limb carry = 0;
        sum.v[0] = add_carry(a.v[0], kP784Offset, carry);
        WOM_P784_UNROLLED
        for (uint32_t k = 1; k < kLimbs; ++k) {
            sum.v[k] = add_carry(a.v[k], 0, carry);
        }
        Limb take = barrier(Limb(0) - Limb(sum.v[kLimbs - 1] >> kTopBits));
        sum.v[kLimbs - 1] &= kTopMask;
        WOM_P784_UNROLLED
        for (uint32_t k = 0; k < kLimbs; ++k) {
            a.v[k] = (sum.v[k] & take) | (a.v[k] & ~take);
        }
    }

    // x * offset + y + carry, the high limb of it left in carry.
    static Limb fold_limb(Limb x, Limb y, Limb& carry) {
        Wide product = Wide(x) * kP784Offset;
        Limb high = Limb(product >> kLimbBits);
        Limb c = 0;
        Limb low = add_carry(Limb(product), y, c);
        high += c;
        c = 0;
        low = add_carry(low, carry, c);
        carry = high + c;
        return low;
    }

    // H * 2^784 + L = L + offset * H (mod p), twice: below 2^806 after the first fold, below
    // 2^784 + 2^43 after the second, then one conditional subtraction.
    static void reduce(const Double& t, Num& r) {
#if WOM_P784_HAS_ADX
        if constexpr (kAdx) {
            p784_adx_fold(t.v, r.v);
            return;
        }
#endif
        Limb carry = 0;
        WOM_P784_UNROLLED
        for (uint32_t k = 0; k < kLimbs; ++k) {
            Limb high = Limb(t.v[kLimbs - 1 + k] >> kTopBits) |
                        Limb(t.v[kLimbs + k] << (kLimbBits - kTopBits));
            Limb low = k + 1 < kLimbs ? t.v[k] : Limb(t.v[k] & kTopMask);
            r.v[k] = fold_limb(high, low, carry);
        }
        // 32-bit limbs hold only 800 bits, so the first fold can carry out of the top limb.
        Limb high = Limb(r.v[kLimbs - 1] >> kTopBits) | Limb(carry << (kLimbBits - kTopBits));
        r.v[kLimbs - 1] &= kTopMask;
        carry = 0;
        r.v[0] = fold_limb(high, r.v[0], carry);
        WOM_P784_UNROLLED
        for (uint32_t k = 1; k < kLimbs; ++k) {
            Limb c = 0;
            r.v[k] = add_carry(r.v[k], carry, c);
            carry = c;
        }
        final_subtract(r);
    }

    // The running sum of one column of a product and the carry it takes into the next. The
    // portable form sums the low and the high halves of the products apart, so no addition
    // looks at a carry flag; it holds at most 2^(2 * kLimbBits) columns of carries, far more
    // than the 25 or 49 columns here.
    struct PortableColumn {
        Wide low = 0;
        Wide high = 0;

        void add_product(Limb x, Limb y) {
            Wide product = Wide(x) * y;
            low += Limb(product);
            high += Limb(product >> kLimbBits);
        }
        void add_doubled(const PortableColumn& cross) {
            low += 2 * cross.low;
            high += 2 * cross.high;
        }
        Limb next() {
            Limb out = Limb(low);
            low = (low >> kLimbBits) + high;
            high = 0;
            return out;
        }
    };

#if defined(__GNUC__) && defined(__x86_64__)
    // GCC spills every product of the portable form before it adds one; here each is added
    // to three limbs as soon as it is made.
    struct X64Column {
        uint64_t c0 = 0, c1 = 0, c2 = 0;

        void add_product(uint64_t x, uint64_t y) {
            uint64_t low, high;
            __asm__("mulq %3" : "=a"(low), "=d"(high) : "%0"(x), "rm"(y) : "cc");
            __asm__("addq %3, %0\n\tadcq %4, %1\n\tadcq $0, %2"
                    : "+r"(c0), "+r"(c1), "+r"(c2)
                    : "r"(low), "r"(high)
                    : "cc");
        }
        void add_doubled(X64Column cross) {
            __asm__(
                "addq %3, %3\n\tadcq %4, %4\n\tadcq %5, %5\n\t"
                "addq %3, %0\n\tadcq %4, %1\n\tadcq %5, %2"
                : "+r"(c0), "+r"(c1), "+r"(c2), "+r"(cross.c0), "+r"(cross.c1), "+r"(cross.c2)
                :
                : "cc");
        }
        uint64_t next() {
            uint64_t out = c0;
            c0 = c1;
            c1 = c2;
            c2 = 0;
            return out;
        }
    };
    static constexpr bool kX64 = sizeof(Limb) == 8 && kArith != P784Arith::kPortable;
#else
    using X64Column = PortableColumn;
    static constexpr bool kX64 = false;
#endif
    using Column = std::conditional_t<kX64, X64Column, PortableColumn>;
#if WOM_P784_HAS_ADX
    static constexpr bool kAdx = sizeof(Limb) == 8 && kArith == P784Arith::kAdx;
#else
    static constexpr bool kAdx = false;
#endif

    // Column-wise schoolbook product: no partial product goes through memory.
    WOM_P784_OUT_OF_LINE static void multiply(const Num& a, const Num& b, Num& r) {
        Double t;
#if WOM_P784_HAS_ADX
        if constexpr (kAdx) {
            p784_adx_product(a.v, b.v, t.v);
            reduce(t, r);
            return;
        }
#endif
        Column column;
        WOM_P784_UNROLLED
        for (uint32_t k = 0; k < 2 * kLimbs - 1; ++k) {
            uint32_t first = k < kLimbs ? 0 : k - (kLimbs - 1);
            uint32_t last = k < kLimbs ? k : kLimbs - 1;
            WOM_P784_UNROLLED
            for (uint32_t i = first; i <= last; ++i) {
                column.add_product(a.v[i], b.v[k - i]);
            }
            t.v[k] = column.next();
        }
        t.v[2 * kLimbs - 1] = column.next();
        reduce(t, r);
    }

    // Each cross product once, the column's cross sum doubled, then the square on the diagonal.
    WOM_P784_OUT_OF_LINE static void square(const Num& a, Num& r) {
        Double t;
#if WOM_P784_HAS_ADX
        if constexpr (kAdx) {
            p784_adx_square(a.v, t.v);
            reduce(t, r);
            return;
        }
#endif
        Column column;
        WOM_P784_UNROLLED
        for (uint32_t k = 0; k < 2 * kLimbs - 1; ++k) {
            // The pairs i < j with i + j = k.
            uint32_t first = k < kLimbs ? 0 : k - (kLimbs - 1);
            uint32_t end = (k + 1) / 2;
            Column cross;
            WOM_P784_UNROLLED
            for (uint32_t i = first; i < end; ++i) {
                cross.add_product(a.v[i], a.v[k - i]);
            }
            column.add_doubled(cross);
            if (k % 2 == 0) {
                column.add_product(a.v[k / 2], a.v[k / 2]);
            }
            t.v[k] = column.next();
        }
        t.v[2 * kLimbs - 1] = column.next();
        reduce(t, r);
    }

    // table[index] read by touching every entry the same way.
    static Num select(const Num* table, uint32_t count, Limb index) {
        Num r{};
        for (uint32_t e = 0; e < count; ++e) {
            Limb take = mask_if_zero(Limb(e) ^ index);
            for (uint32_t k = 0; k < kLimbs; ++k) {
                r.v[k] |= table[e].v[k] & take;
            }
        }
        return r;
    }
};
