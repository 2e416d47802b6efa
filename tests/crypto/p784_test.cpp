// The dedicated arithmetic and exponentiation for p = 2^784 - 1204157, on every path (both limb
// widths, the plain C++ ones and the x86-64 ones), held against each other, against LibTomMath
// and against Python's pow; and dh_power's choice between it and LibTomMath's general path.
#include <gtest/gtest.h>

#include <tommath.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/dh_power.h"
#include "crypto/group.h"
#include "crypto/p784.h"
#include "crypto/p784_field.h"
#include "crypto/support/crypto_support.h"

namespace {

using Value = std::vector<uint8_t>;  // kP784Bytes, big-endian

// One LibTomMath number for the length of a test.
struct Number {
    // Reading bytes needs an initialized mp_int, so the second constructor delegates to the first.
    // Copying is deleted because two owners of the same digits would both clear them.
    mp_int n{};
    Number() { EXPECT_EQ(mp_init(&n), MP_OKAY); }
    explicit Number(const Value& v) : Number() {
        EXPECT_EQ(mp_from_ubin(&n, v.data(), v.size()), MP_OKAY);
    }
    ~Number() { mp_clear(&n); }
    Number(const Number&) = delete;
    Number& operator=(const Number&) = delete;

    // Right-aligns the number in 98 bytes, as mp_to_ubin writes no leading zeros: 5 has size 1 and
    // lands at index 97. The number must be below 2^784, or the offset would wrap.
    Value bytes() const {
        Value out(kP784Bytes, 0);
        size_t size = mp_ubin_size(&n), written = 0;
        EXPECT_LE(size, out.size());
        EXPECT_EQ(mp_to_ubin(&n, out.data() + (out.size() - size), size, &written), MP_OKAY);
        return out;
    }
};

const Number& prime() {
    // Built on first use and shared by the tests from then on, so it must stay unmodified.
    static const Number p(Value(dh_prime(), dh_prime() + kDhPrimeLength));
    return p;
}

// 2^784 - d for small d, or d itself when below.
Value below_2_784(uint32_t d) {
    // d must be at least 1: 2^784 itself has 785 bits and would need a 99th byte.
    Number v;
    EXPECT_EQ(mp_2expt(&v.n, 784), MP_OKAY);
    EXPECT_EQ(mp_sub_d(&v.n, d, &v.n), MP_OKAY);
    return v.bytes();
}
Value small(uint32_t d) {
    Number v;
    mp_set_u32(&v.n, d);
    return v.bytes();
}

// The values where carries and the final subtraction turn: around 0, around p, at the top of
// the 784 bits, and limb patterns that carry through every column.
std::vector<Value> edge_values() {
    // The order matters to the callers: the DhPower cases take values[3], which is kP784Offset -
    // 1, as an even exponent, and several tests count on the last two entries being random values.
    // New values belong between those.
    std::vector<Value> values = {
        small(0),
        small(1),
        small(2),
        small(kP784Offset - 1),
        small(kP784Offset),
        below_2_784(kP784Offset + 2),  // p - 2
        below_2_784(kP784Offset + 1),  // p - 1
        below_2_784(kP784Offset),      // p
        below_2_784(kP784Offset - 1),  // p + 1
        below_2_784(1),                // 2^784 - 1
        below_2_784(0x40000000),
    };
    Value top(kP784Bytes, 0);
    top[0] = 0x80;  // 2^783
    values.push_back(top);
    Value stripes(kP784Bytes, 0);
    for (size_t i = 0; i < stripes.size(); ++i) {
        // Runs of four 00 and four FF bytes from the top. As 98 is no multiple of four, the runs
        // straddle the 32-bit boundaries counted from the low end.
        stripes[i] = (i / 4) % 2 ? 0xFF : 0x00;
    }
    values.push_back(stripes);
    // The seed is fixed and the generator's output is laid down by the C++ standard, so a failing
    // index means the same value on the next run.
    std::mt19937 rng(784);
    for (int i = 0; i < 4; ++i) {
        Value r(kP784Bytes);
        for (uint8_t& b : r) {
            b = uint8_t(rng());
        }
        values.push_back(r);
    }
    return values;
}

// The reference for the field types. Its result is always below p, so comparing bytes with it also
// demands the final reduction: a product equal to p must come out as 0.
Value mulmod(const Value& a, const Value& b) {
    Number x(a), y(b), r;
    EXPECT_EQ(mp_mulmod(&x.n, &y.n, &prime().n, &r.n), MP_OKAY);
    return r.bytes();
}

Value exptmod(const Value& base, const Value& exponent) {
    Number b(base), e(exponent), r;
    EXPECT_EQ(mp_exptmod(&b.n, &e.n, &prime().n, &r.n), MP_OKAY);
    return r.bytes();
}

// Wraps a field type so that tests can work on byte strings. Inputs go in as they are, even those
// at or above p, so from_bytes and the arithmetic have to cope with the whole range up to 2^784 -
// 1.
template <typename F>
struct FieldOps {
    static Value multiply(const Value& a, const Value& b) {
        typename F::Num x = F::from_bytes(a.data()), y = F::from_bytes(b.data()), r;
        F::multiply(x, y, r);
        Value out(kP784Bytes);
        F::to_bytes(r, out.data());
        return out;
    }
    // Squaring is a routine of its own in the field, so a correct multiply says nothing about it.
    static Value square(const Value& a) {
        typename F::Num x = F::from_bytes(a.data()), r;
        F::square(x, r);
        Value out(kP784Bytes);
        F::to_bytes(r, out.data());
        return out;
    }
};

template <typename F>
class P784Arithmetic : public ::testing::Test {
  protected:
    void SetUp() override {
        if (F::kAdx && !p784_adx_supported()) {
            GTEST_SKIP() << "this processor has no MULX/ADX";
        }
    }
};
using Widths = ::testing::Types<P784Field<uint32_t, uint64_t>
#if defined(__SIZEOF_INT128__)
                                ,
                                P784Field<uint64_t, unsigned __int128, P784Arith::kPortable>,
                                P784Field<uint64_t, unsigned __int128, P784Arith::kX64>,
                                P784Field<uint64_t, unsigned __int128, P784Arith::kAdx>
#endif
                                >;
TYPED_TEST_SUITE(P784Arithmetic, Widths);

TYPED_TEST(P784Arithmetic, ProductsAndSquaresOfEdgeValuesAreFullyReduced) {
    using Ops = FieldOps<TypeParam>;
    const std::vector<Value> values = edge_values();
    // With 17 values this makes 17 squares and 289 products, both orders of each pair included.
    // Squaring p - 1 must give 1 and squaring p must give 0, which an unreduced result would miss.
    for (size_t i = 0; i < values.size(); ++i) {
        Value expected_square = mulmod(values[i], values[i]);
        EXPECT_EQ(to_hex(Ops::square(values[i])), to_hex(expected_square)) << "square of " << i;
        for (size_t j = 0; j < values.size(); ++j) {
            EXPECT_EQ(to_hex(Ops::multiply(values[i], values[j])),
                      to_hex(mulmod(values[i], values[j])))
                << i << " * " << j;
        }
    }
}

// Random pairs and random values pushed against the places where carries turn (all-ones
// limbs, values just below 2^784), each product and square against LibTomMath's.
TYPED_TEST(P784Arithmetic, RandomProductsAndSquaresAgreeWithLibTomMath) {
    using Ops = FieldOps<TypeParam>;
    std::mt19937 rng(1568);
    for (int round = 0; round < 400; ++round) {
        Value a(kP784Bytes), b(kP784Bytes);
        for (size_t i = 0; i < kP784Bytes; ++i) {
            a[i] = uint8_t(rng());
            b[i] = uint8_t(rng());
        }
        if (round % 4 == 1) {
            std::fill(a.begin(), a.begin() + 1 + rng() % (kP784Bytes - 1), 0xFF);
        }
        if (round % 4 == 2) {
            std::fill(b.begin(), b.end() - 1 - rng() % 16, 0xFF);
        }
        ASSERT_EQ(to_hex(Ops::multiply(a, b)), to_hex(mulmod(a, b))) << round;
        ASSERT_EQ(to_hex(Ops::square(a)), to_hex(mulmod(a, a))) << round;
    }
}

#if WOM_P784_HAS_ADX
// The MULX/ADX form hands its results on only partly reduced, below 2^784 + 2^44; its product,
// square and fold must take such values (which random ones almost never are) as inputs.
TEST(P784Adx, TakesItsOwnPartlyReducedResults) {
    if (!p784_adx_supported()) {
        GTEST_SKIP() << "this processor has no MULX/ADX";
    }
    using F = P784Field<uint64_t, unsigned __int128, P784Arith::kAdx>;
    // 2^784 + low, as limbs: bit 784 is bit 16 of the top limb.
    auto above = [](uint64_t low, uint64_t next) {
        F::Num n{};
        n.v[0] = low;
        n.v[1] = next;
        n.v[F::kLimbs - 1] = uint64_t{1} << 16;
        return n;
    };
    // The same value modulo p: 2^784 = p + offset.
    auto reduced = [](const F::Num& n) {
        Number v, high;
        EXPECT_EQ(mp_2expt(&v.n, 784), MP_OKAY);
        mp_set_u64(&high.n, n.v[1]);
        EXPECT_EQ(mp_mul_2d(&high.n, 64, &high.n), MP_OKAY);
        EXPECT_EQ(mp_add(&v.n, &high.n, &v.n), MP_OKAY);
        mp_set_u64(&high.n, n.v[0]);
        EXPECT_EQ(mp_add(&v.n, &high.n, &v.n), MP_OKAY);
        EXPECT_EQ(mp_mod(&v.n, &prime().n, &v.n), MP_OKAY);
        return v.bytes();
    };
    const F::Num cases[] = {above(0, 0), above(kP784Offset, 0), above(~uint64_t{0}, 0xFFF),
                            above((uint64_t{1} << 44) - 1 - (uint64_t{1} << 43), 0)};
    const Value other = edge_values().back();
    for (const F::Num& a : cases) {
        const Value expected_square = mulmod(reduced(a), reduced(a));
        F::Num r;
        F::square(a, r);
        Value out(kP784Bytes);
        F::to_bytes(r, out.data());
        EXPECT_EQ(to_hex(out), to_hex(expected_square));
        F::multiply(a, F::from_bytes(other.data()), r);
        F::to_bytes(r, out.data());
        EXPECT_EQ(to_hex(out), to_hex(mulmod(reduced(a), other)));
        F::multiply(a, a, r);
        F::to_bytes(r, out.data());
        EXPECT_EQ(to_hex(out), to_hex(expected_square));
        // A result of its own as the only input left unreduced.
        F::to_bytes(a, out.data());
        EXPECT_EQ(to_hex(out), to_hex(reduced(a)));
    }
}
#endif

// Every path this processor has, and the default choice, which is one of them.
struct Routine {
    std::string name;
    bool is_default;
    P784Path path;
};

std::vector<Routine> routines() {
    std::vector<Routine> all = {{"default", true, P784Path::kPortable}};
    const struct {
        const char* name;
        P784Path path;
    } paths[] = {{"32-bit limbs", P784Path::kNarrow},
                 {"portable", P784Path::kPortable},
                 {"x86-64", P784Path::kX64},
                 {"MULX/ADX", P784Path::kAdx}};
    for (const auto& p : paths) {
        if (p784_path_available(p.path)) {
            all.push_back({p.name, false, p.path});
        }
    }
    return all;
}

Value run_power(const Routine& routine, const Value& base, const Value& exponent) {
    Value out(kP784Bytes);
    if (routine.is_default) {
        p784_power(base.data(), exponent.data(), out.data());
    } else {
        p784_power_on(routine.path, base.data(), exponent.data(), out.data());
    }
    return out;
}
Value run_generator_power(const Routine& routine, const Value& exponent) {
    Value out(kP784Bytes);
    if (routine.is_default) {
        p784_generator_power(exponent.data(), out.data());
    } else {
        p784_generator_power_on(routine.path, exponent.data(), out.data());
    }
    return out;
}

TEST(P784Power, AgreesWithPythonPow) {
    const std::vector<Value> values = edge_values();
    std::vector<std::pair<Value, Value>> cases;
    for (size_t i = 0; i < values.size(); ++i) {
        cases.push_back({values[i], values[(i * 7 + 3) % values.size()]});
    }
    const Value generator = small(dh_generator());
    cases.push_back({generator, below_2_784(1)});
    std::ostringstream program;
    program << "p = 2**784 - " << kP784Offset << "\n";
    for (const auto& [base, exponent] : cases) {
        for (const Value* b : {&base, &generator}) {
            program << "print(\"%0196X\" % pow(0x" << to_hex(*b) << ", 0x" << to_hex(exponent)
                    << ", p))\n";
        }
    }
    std::istringstream answers(python(program.str()));
    for (const auto& [base, exponent] : cases) {
        std::string expected, expected_g;
        ASSERT_TRUE(std::getline(answers, expected));
        ASSERT_TRUE(std::getline(answers, expected_g));
        for (const Routine& routine : routines()) {
            EXPECT_EQ(to_hex(run_power(routine, base, exponent)), expected)
                << routine.name << ": " << to_hex(base) << " ^ " << to_hex(exponent);
            EXPECT_EQ(to_hex(run_generator_power(routine, exponent)), expected_g)
                << routine.name << ": g ^ " << to_hex(exponent);
        }
    }
}

TEST(P784Power, AgreesWithExptmodOnRandomValues) {
    std::mt19937 rng(20784);
    const Value g = small(dh_generator());
    for (int round = 0; round < 24; ++round) {
        Value base(kP784Bytes), exponent(kP784Bytes);
        for (uint8_t& b : base) {
            b = uint8_t(rng());
        }
        for (uint8_t& b : exponent) {
            b = uint8_t(rng());
        }
        // Short exponents too: the leading windows are then all zero.
        std::fill(exponent.begin(), exponent.begin() + (round % 4) * 30, 0);
        const std::string expected = to_hex(exptmod(base, exponent));
        const std::string expected_g = to_hex(exptmod(g, exponent));
        for (const Routine& routine : routines()) {
            EXPECT_EQ(to_hex(run_power(routine, base, exponent)), expected) << routine.name;
            EXPECT_EQ(to_hex(run_generator_power(routine, exponent)), expected_g) << routine.name;
        }
    }
}

TEST(P784Power, OutputMayBeAnInput) {
    const std::vector<Value> values = edge_values();
    const Value& base = values.back();
    const Value& exponent = values[values.size() - 2];
    const std::string expected = to_hex(exptmod(base, exponent));
    for (const Routine& routine : routines()) {
        if (routine.is_default) {
            continue;
        }
        Value b = base, e = exponent;
        p784_power_on(routine.path, b.data(), e.data(), b.data());
        EXPECT_EQ(to_hex(b), expected) << routine.name;
        b = base;
        p784_power_on(routine.path, b.data(), e.data(), e.data());
        EXPECT_EQ(to_hex(e), expected) << routine.name;
    }
}

TEST(P784Power, KnowsItsModulus) {
    Value p(dh_prime(), dh_prime() + kDhPrimeLength);
    EXPECT_TRUE(p784_is_modulus(p.data(), uint32_t(p.size())));
    // Leading zero bytes don't change the number, so a modulus stored in 101 bytes must still be
    // recognized. The last case below sets the first of them to 1, so that the low 98 bytes alone
    // match p.
    Value padded = p;
    padded.insert(padded.begin(), 3, 0);
    EXPECT_TRUE(p784_is_modulus(padded.data(), uint32_t(padded.size())));
    const struct {
        const char* what;
        Value bytes;
    } others[] = {
        {"p + 2", below_2_784(kP784Offset - 2)},
        {"p - 2", below_2_784(kP784Offset + 2)},
        {"2^784 - 1", below_2_784(1)},
        {"97 bytes", Value(p.begin() + 1, p.end())},
        {"leading byte not zero",
         [&] {
             Value v = padded;
             v[0] = 1;
             return v;
         }()},
    };
    for (const auto& other : others) {
        EXPECT_FALSE(p784_is_modulus(other.bytes.data(), uint32_t(other.bytes.size())))
            << other.what;
    }
    // A null pointer is answered with false even though the length given is the right one.
    EXPECT_FALSE(p784_is_modulus(nullptr, kP784Bytes));
}

// dh_power takes the dedicated routines for the shipped group and must give the general path's
// answer, for the generator and for other bases.
TEST(DhPower, TakesTheDedicatedRoutinesAndAgreesWithTheGeneralPath) {
    EXPECT_TRUE(dh_group_is_dedicated());
    const std::vector<Value> values = edge_values();
    const Value generator = small(dh_generator());
    for (size_t i = 0; i < values.size(); ++i) {
        Value base = values[i];
        if (to_hex(base) >= to_hex(below_2_784(kP784Offset))) {
            base = small(5);  // dh_power's bases lie below p
        }
        const Value& exponent = values[(i * 5 + 1) % values.size()];
        Value want(kP784Bytes), got(kP784Bytes);
        ASSERT_EQ(dh_power_general(base.data(), exponent.data(), want.data()), 0u);
        EXPECT_EQ(to_hex(want), to_hex(exptmod(base, exponent))) << i;
        ASSERT_EQ(dh_power(base.data(), exponent.data(), got.data()), 0u);
        EXPECT_EQ(to_hex(got), to_hex(want)) << i;
        ASSERT_EQ(dh_power_general(generator.data(), exponent.data(), want.data()), 0u);
        ASSERT_EQ(dh_generator_power(exponent.data(), got.data()), 0u);
        EXPECT_EQ(to_hex(got), to_hex(want)) << "g ^ " << i;
    }
}

}  // namespace
