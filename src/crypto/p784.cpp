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
constexpr uint32_t kWindows = (kExponentBits + kWindow - 1) / kWindow;

// Fixed base: a comb of 6 teeth kSpacing bits apart, so one squaring and one product per
// column, 131 columns instead of 784 squarings; 64 entries keep the scan of the table short.
constexpr uint32_t kTeeth = 6;
constexpr uint32_t kCombEntries = 1u << kTeeth;
constexpr uint32_t kSpacing = (kExponentBits + kTeeth - 1) / kTeeth;

uint32_t exponent_bit(const uint8_t* exponent, uint32_t bit) {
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

uint32_t comb_column(const uint8_t* exponent, uint32_t column) {
    uint32_t value = 0;
    for (uint32_t tooth = kTeeth; tooth-- > 0;) {
        value = value << 1 | exponent_bit(exponent, tooth * kSpacing + column);
    }
    return value;
}

template <typename Limb, typename Wide>
void power(const uint8_t* base_bytes, const uint8_t* exponent, uint8_t* out) {
    using F = P784Field<Limb, Wide>;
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

// entries[i] is the product of g^(2^(t * kSpacing)) over the teeth t set in i.
template <typename Limb, typename Wide>
struct CombTable {
    typename P784Field<Limb, Wide>::Num entries[kCombEntries];

    CombTable() {
        using F = P784Field<Limb, Wide>;
        entries[0] = F::one();
        entries[1] = F::one();
        entries[1].v[0] = dh_generator();
        for (uint32_t tooth = 1; tooth < kTeeth; ++tooth) {
            uint32_t at = 1u << tooth;
            entries[at] = entries[at >> 1];
            for (uint32_t s = 0; s < kSpacing; ++s) {
                F::square(entries[at], entries[at]);
            }
            for (uint32_t low = 1; low < at; ++low) {
                F::multiply(entries[at], entries[low], entries[at + low]);
            }
        }
    }
};

template <typename Limb, typename Wide>
void generator_power(const uint8_t* exponent, uint8_t* out) {
    using F = P784Field<Limb, Wide>;
    using Num = typename F::Num;
    static const CombTable<Limb, Wide> comb;
    Num r = F::select(comb.entries, kCombEntries, comb_column(exponent, kSpacing - 1));
    Num factor;
    for (uint32_t column = kSpacing - 1; column-- > 0;) {
        F::square(r, r);
        factor = F::select(comb.entries, kCombEntries, comb_column(exponent, column));
        F::multiply(r, factor, r);
    }
    F::to_bytes(r, out);
    plat_mem_wipe(&factor, sizeof(factor));
    plat_mem_wipe(&r, sizeof(r));
}

#if defined(__SIZEOF_INT128__)
using WideLimb = uint64_t;
using WideProduct = unsigned __int128;
#else
using WideLimb = uint32_t;
using WideProduct = uint64_t;
#endif

}  // namespace

bool p784_is_modulus(const uint8_t* prime, uint32_t length) {
    if (prime == nullptr) {
        return false;
    }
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

void p784_power(const uint8_t* base, const uint8_t* exponent, uint8_t* out) {
    power<WideLimb, WideProduct>(base, exponent, out);
}

void p784_generator_power(const uint8_t* exponent, uint8_t* out) {
    generator_power<WideLimb, WideProduct>(exponent, out);
}

void p784_power_narrow(const uint8_t* base, const uint8_t* exponent, uint8_t* out) {
    power<uint32_t, uint64_t>(base, exponent, out);
}

void p784_generator_power_narrow(const uint8_t* exponent, uint8_t* out) {
    generator_power<uint32_t, uint64_t>(exponent, out);
}
