#include "crypto/p784.h"

#include "crypto/group.h"
#include "crypto/p784_field.h"
#include "platform/memory.h"

namespace {

// Exponents are read as 784 bits whatever their value, so every call does the same work.
constexpr uint32_t kExponentBits = kP784Bits;

// Variable base: a fixed window of 5 bits, 32 table entries.
constexpr uint32_t kWindow = 5;
constexpr uint32_t kWindowEntries = 1u << kWindow;
// 157 windows cover 785 bits, so the top window reaches one bit past the exponent.
constexpr uint32_t kWindows = (kExponentBits + kWindow - 1) / kWindow;

// Fixed base: a comb of kTeeth teeth kToothBits apart, split into kCombTables tables that each
// cover a run of kColumns bits of every tooth, so one squaring serves one column
// of every table: 39 squarings and 157 products for 784 bits, and a scan of 32 entries per
// product.
constexpr uint32_t kTeeth = 5;
constexpr uint32_t kCombTables = 4;
constexpr uint32_t kCombEntries = 1u << kTeeth;
constexpr uint32_t kToothBits = (kExponentBits + kTeeth - 1) / kTeeth;
constexpr uint32_t kColumns = (kToothBits + kCombTables - 1) / kCombTables;

uint32_t exponent_bit(const uint8_t* exponent, uint32_t bit) {
    // Positions past the end read as zero, which fills up the top window and the last comb
    // columns. The branch depends on the position, not on the exponent's value.
    if (bit >= kExponentBits) {
        return 0;
    }
    return (exponent[kP784Bytes - 1 - bit / 8] >> (bit % 8)) & 1u;
}

uint32_t window_at(const uint8_t* exponent, uint32_t low_bit) {
    uint32_t value = 0;
    for (uint32_t i = kWindow; i-- > 0;) {
        value = value << 1 | exponent_bit(exponent, low_bit + i);
    }
    return value;
}

// The bits of table's column, one per tooth. Bit positions are public; the bits are read alike
// whatever their values.
uint32_t comb_index(const uint8_t* exponent, uint32_t table, uint32_t column) {
    uint32_t value = 0;
    for (uint32_t tooth = kTeeth; tooth-- > 0;) {
        value = value << 1 | exponent_bit(exponent, tooth * kToothBits + table * kColumns + column);
    }
    return value;
}

// Whether a table has this column: the last table's run ends at the tooth's length.
constexpr bool comb_has(uint32_t table, uint32_t column) {
    return table * kColumns + column < kToothBits;
}

template <typename F>
void power(const uint8_t* base_bytes, const uint8_t* exponent, uint8_t* out) {
    using Num = typename F::Num;
    Num table[kWindowEntries];
    table[0] = F::one();
    table[1] = F::from_bytes(base_bytes);
    F::final_subtract(table[1]);
    for (uint32_t i = 2; i < kWindowEntries; ++i) {
        if (i % 2 == 0) {
            F::square(table[i / 2], table[i]);
        } else {
            F::multiply(table[i - 1], table[1], table[i]);
        }
    }
    Num r = F::select(table, kWindowEntries, window_at(exponent, (kWindows - 1) * kWindow));
    // Each factor overwrites the one before; only the last needs wiping.
    Num factor;
    for (uint32_t w = kWindows - 1; w-- > 0;) {
        for (uint32_t s = 0; s < kWindow; ++s) {
            F::square(r, r);
        }
        factor = F::select(table, kWindowEntries, window_at(exponent, w * kWindow));
        F::multiply(r, factor, r);
    }
    F::to_bytes(r, out);
    plat_mem_wipe(&factor, sizeof(factor));
    plat_mem_wipe(&r, sizeof(r));
    plat_mem_wipe(table, sizeof(table));
}

// entries[j][i] is the product of g^(2^(t * kToothBits + j * kColumns)) over the teeth t set in
// i.
template <typename F>
struct CombTables {
    typename F::Num entries[kCombTables][kCombEntries];

    CombTables() {
        using Num = typename F::Num;
        // The powers g^(2^k) the single-tooth entries need, in one run of squarings.
        Num power = F::one();
        power.v[0] = dh_generator();
        for (uint32_t k = 0; k < kExponentBits; ++k) {
            for (uint32_t j = 0; j < kCombTables; ++j) {
                for (uint32_t t = 0; t < kTeeth; ++t) {
                    if (t * kToothBits + j * kColumns == k) {
                        entries[j][1u << t] = power;
                    }
                }
            }
            F::square(power, power);
        }
        for (auto& table : entries) {
            table[0] = F::one();
            for (uint32_t t = 1; t < kTeeth; ++t) {
                const uint32_t at = 1u << t;
                for (uint32_t low = 1; low < at; ++low) {
                    F::multiply(table[at], table[low], table[at + low]);
                }
            }
        }
    }
};

template <typename F>
void generator_power(const uint8_t* exponent, uint8_t* out) {
    using Num = typename F::Num;
    static const CombTables<F> comb;
    Num r = F::one();
    Num factor;
    for (uint32_t column = kColumns; column-- > 0;) {
        if (column + 1 < kColumns) {
            F::square(r, r);
        }
        for (uint32_t j = 0; j < kCombTables; ++j) {
            if (!comb_has(j, column)) {
                continue;
            }
            factor = F::select(comb.entries[j], kCombEntries, comb_index(exponent, j, column));
            if (column + 1 == kColumns && j == 0) {
                r = factor;
            } else {
                F::multiply(r, factor, r);
            }
        }
    }
    F::to_bytes(r, out);
    plat_mem_wipe(&factor, sizeof(factor));
    plat_mem_wipe(&r, sizeof(r));
}

using Narrow = P784Field<uint32_t, uint64_t>;
#if defined(__SIZEOF_INT128__)
using Portable = P784Field<uint64_t, unsigned __int128, P784Arith::kPortable>;
using X64 = P784Field<uint64_t, unsigned __int128, P784Arith::kX64>;
using Adx = P784Field<uint64_t, unsigned __int128, P784Arith::kAdx>;
#else
// Without a 128-bit type every path is the narrow one.
using Portable = Narrow;
using X64 = Narrow;
using Adx = Narrow;
#endif

struct PathRoutines {
    void (*power)(const uint8_t*, const uint8_t*, uint8_t*);
    void (*generator_power)(const uint8_t*, uint8_t*);
};

template <typename F>
constexpr PathRoutines routines_of() {
    return {power<F>, generator_power<F>};
}

PathRoutines routines_for(P784Path path) {
    switch (path) {
        case P784Path::kNarrow:
            return routines_of<Narrow>();
        case P784Path::kX64:
            return routines_of<X64>();
        case P784Path::kAdx:
            if (p784_adx_supported()) {
                return routines_of<Adx>();
            }
            break;
        case P784Path::kPortable:
            break;
    }
    return routines_of<Portable>();
}

const PathRoutines& best_routines() {
    static const PathRoutines best = routines_for(p784_best_path());
    return best;
}

}  // namespace

bool p784_is_modulus(const uint8_t* prime, uint32_t length) {
    if (prime == nullptr) {
        return false;
    }
    // Only zeros beyond 98 bytes are dropped; a shorter number is refused.
    while (length > kP784Bytes && *prime == 0) {
        ++prime;
        --length;
    }
    if (length != kP784Bytes) {
        return false;
    }
    using F = P784Field<uint32_t, uint64_t>;
    F::Num p{};
    for (uint32_t k = 0; k < F::kLimbs; ++k) {
        p.v[k] = ~uint32_t(0);
    }
    p.v[F::kLimbs - 1] = uint32_t(F::kTopMask);
    // All ones is 2^784 - 1, so taking off the offset less one leaves p. The low limb is all ones,
    // so nothing is borrowed.
    p.v[0] -= kP784Offset - 1;
    uint8_t expected[kP784Bytes];
    F::to_bytes(p, expected);
    for (uint32_t i = 0; i < kP784Bytes; ++i) {
        if (prime[i] != expected[i]) {
            return false;
        }
    }
    return true;
}

bool p784_path_available(P784Path path) {
    switch (path) {
        case P784Path::kNarrow:
        case P784Path::kPortable:
            return true;
        case P784Path::kX64:
            return kP784DefaultArith == P784Arith::kX64;
        case P784Path::kAdx:
            return p784_adx_supported();
    }
    return false;
}

P784Path p784_best_path() {
    if (p784_path_available(P784Path::kAdx)) {
        return P784Path::kAdx;
    }
    if (p784_path_available(P784Path::kX64)) {
        return P784Path::kX64;
    }
#if defined(__SIZEOF_INT128__)
    return P784Path::kPortable;
#else
    return P784Path::kNarrow;
#endif
}

void p784_power(const uint8_t* base, const uint8_t* exponent, uint8_t* out) {
    best_routines().power(base, exponent, out);
}

void p784_generator_power(const uint8_t* exponent, uint8_t* out) {
    best_routines().generator_power(exponent, out);
}

void p784_power_on(P784Path path, const uint8_t* base, const uint8_t* exponent, uint8_t* out) {
    routines_for(path).power(base, exponent, out);
}

void p784_generator_power_on(P784Path path, const uint8_t* exponent, uint8_t* out) {
    routines_for(path).generator_power(exponent, out);
}
