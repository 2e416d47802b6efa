// The dedicated arithmetic and exponentiation for p = 2^784 - 1204157, on both limb widths,
// held against LibTomMath and against Python's pow; and the choice between it and mp_exptmod.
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
    mp_int n{};
    Number() { EXPECT_EQ(mp_init(&n), MP_OKAY); }
    explicit Number(const Value& v) : Number() {
        EXPECT_EQ(mp_from_ubin(&n, v.data(), v.size()), MP_OKAY);
    }
    ~Number() { mp_clear(&n); }
    Number(const Number&) = delete;
    Number& operator=(const Number&) = delete;

    Value bytes() const {
        Value out(kP784Bytes, 0);
        size_t size = mp_ubin_size(&n), written = 0;
        EXPECT_LE(size, out.size());
        EXPECT_EQ(mp_to_ubin(&n, out.data() + (out.size() - size), size, &written), MP_OKAY);
        return out;
    }
};

const Number& prime() {
    static const Number p(Value(dh_prime(), dh_prime() + kDhPrimeLength));
    return p;
}

// 2^784 - d for small d, or d itself when below.
Value below_2_784(uint32_t d) {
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
        stripes[i] = (i / 4) % 2 ? 0xFF : 0x00;
    }
    values.push_back(stripes);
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

template <typename F>
struct FieldOps {
    static Value multiply(const Value& a, const Value& b) {
        typename F::Num x = F::from_bytes(a.data()), y = F::from_bytes(b.data()), r;
        F::multiply(x, y, r);
        Value out(kP784Bytes);
        F::to_bytes(r, out.data());
        return out;
    }
    static Value square(const Value& a) {
        typename F::Num x = F::from_bytes(a.data()), r;
        F::square(x, r);
        Value out(kP784Bytes);
        F::to_bytes(r, out.data());
        return out;
    }
};

template <typename F>
class P784Arithmetic : public ::testing::Test {};
using Widths = ::testing::Types<P784Field<uint32_t, uint64_t>
#if defined(__SIZEOF_INT128__)
                                ,
                                P784Field<uint64_t, unsigned __int128>,
                                P784Field<uint64_t, unsigned __int128, true>
#endif
                                >;
TYPED_TEST_SUITE(P784Arithmetic, Widths);

TYPED_TEST(P784Arithmetic, ProductsAndSquaresOfEdgeValuesAreFullyReduced) {
    using Ops = FieldOps<TypeParam>;
    const std::vector<Value> values = edge_values();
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

// Every routine under its public name, with the width it runs on.
struct Routine {
    const char* name;
    void (*power)(const uint8_t*, const uint8_t*, uint8_t*);
    void (*generator_power)(const uint8_t*, uint8_t*);
};
const Routine kRoutines[] = {
    {"default", p784_power, p784_generator_power},
    {"32-bit limbs", p784_power_narrow, p784_generator_power_narrow},
};

Value run_power(const Routine& routine, const Value& base, const Value& exponent) {
    Value out(kP784Bytes);
    routine.power(base.data(), exponent.data(), out.data());
    return out;
}
Value run_generator_power(const Routine& routine, const Value& exponent) {
    Value out(kP784Bytes);
    routine.generator_power(exponent.data(), out.data());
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
        for (const Routine& routine : kRoutines) {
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
        for (const Routine& routine : kRoutines) {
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
    for (const Routine& routine : kRoutines) {
        Value b = base, e = exponent;
        routine.power(b.data(), e.data(), b.data());
        EXPECT_EQ(to_hex(b), expected) << routine.name;
        b = base;
        routine.power(b.data(), e.data(), e.data());
        EXPECT_EQ(to_hex(e), expected) << routine.name;
    }
}

TEST(P784Power, KnowsItsModulus) {
    Value p(dh_prime(), dh_prime() + kDhPrimeLength);
    EXPECT_TRUE(p784_is_modulus(p.data(), uint32_t(p.size())));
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
    EXPECT_FALSE(p784_is_modulus(nullptr, kP784Bytes));
}

// dh_power must give mp_exptmod's answer on either side of its choice.
TEST(DhPower, MatchesExptmodOnBothPaths) {
    Number other_modulus;
    ASSERT_EQ(mp_read_radix(&other_modulus.n, "170141183460469231731687303715884105727", 10),
              MP_OKAY);  // 2^127 - 1
    Value big_exponent(kP784Bytes + 1, 0x5A);
    const std::vector<Value> values = edge_values();
    const struct {
        const char* what;
        Value base;
        Value exponent;
        const mp_int* modulus;
    } cases[] = {
        {"generator", small(dh_generator()), values.back(), &prime().n},
        {"other base", values[values.size() - 2], values.back(), &prime().n},
        {"base p - 1", below_2_784(kP784Offset + 1), values[3], &prime().n},
        {"exponent wider than p", values.back(), big_exponent, &prime().n},
        {"base wider than p", Value(kP784Bytes + 2, 0xC3), values.back(), &prime().n},
        {"other modulus", values.back(), values[values.size() - 2], &other_modulus.n},
        {"zero exponent", values.back(), small(0), &prime().n},
    };
    for (const auto& c : cases) {
        Number base(c.base), exponent(c.exponent), expected, got;
        ASSERT_EQ(mp_exptmod(&base.n, &exponent.n, c.modulus, &expected.n), MP_OKAY) << c.what;
        ASSERT_EQ(dh_power(&base.n, &exponent.n, c.modulus, &got.n), MP_OKAY) << c.what;
        EXPECT_EQ(mp_cmp(&got.n, &expected.n), MP_EQ) << c.what;
        // The result may overwrite the base.
        ASSERT_EQ(dh_power(&base.n, &exponent.n, c.modulus, &base.n), MP_OKAY) << c.what;
        EXPECT_EQ(mp_cmp(&base.n, &expected.n), MP_EQ) << c.what;
    }
}

TEST(DhPower, NegativeExponentTakesExptmodsAnswer) {
    Number base(small(5)), exponent(small(7)), expected, got;
    ASSERT_EQ(mp_neg(&exponent.n, &exponent.n), MP_OKAY);
    mp_err expected_rc = mp_exptmod(&base.n, &exponent.n, &prime().n, &expected.n);
    EXPECT_EQ(dh_power(&base.n, &exponent.n, &prime().n, &got.n), expected_rc);
    if (expected_rc == MP_OKAY) {
        EXPECT_EQ(mp_cmp(&got.n, &expected.n), MP_EQ);
    }
}

}  // namespace
