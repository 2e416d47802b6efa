// The key agreement's exponentiation and MD5 against OpenSSL, both sides alternating round by
// round in this process (see bench/support/alternating_rounds.h). Rows:
//   modexp g = 3, 768-bit exponent: mp_exptmod (LibTomMath's general path), dh_generator_power
//     (what the key agreement calls, on the fastest path this processor has) and the portable
//     path against BN_mod_exp over the same numbers;
//   modexp, another base (a peer's public value): the same with dh_power;
//   MD5 of 1 MiB: md5_digest against EVP_Digest with EVP_md5.
// A ratio below 1 means ours takes less time.
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <tommath.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "crypto/dh.h"
#include "crypto/dh_power.h"
#include "crypto/group.h"
#include "crypto/md5.h"
#include "crypto/p784.h"
#include "support/alternating_rounds.h"

namespace {

// Stops the process with status 1 on the first false condition, so a failed call never ends up in
// a printed ratio. ok is evaluated by the caller, so calls made inside the argument always run.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "setup failed: %s\n", what);
        std::exit(1);
    }
}

// Deterministic bytes, the same in each run. The i * 37 term alone would repeat every 256 bytes
// once cut to 8 bits; i >> 5 shifts it, so with seed 0x5A byte 0 is 0x5A but byte 256 is 0x5A ^ 8
// = 0x52.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = uint8_t(seed ^ (i * 37 + (i >> 5)));
    }
    return v;
}

struct ModexpSides {
    mp_int p, e, base, r;
    bool generator;
    uint8_t base_bytes[kDhPrimeLength] = {};
    uint8_t exponent_bytes[kDhPrimeLength] = {};
    uint8_t out[kDhPrimeLength] = {};
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* bn_p = nullptr;
    BIGNUM* bn_e = nullptr;
    BIGNUM* bn_base = nullptr;
    BIGNUM* bn_r = BN_new();

    // base empty: the generator.
    explicit ModexpSides(const std::vector<uint8_t>& given_base) : generator(given_base.empty()) {
        std::vector<uint8_t> x = pattern(kDhExponentLength, 0x5A);
        x[0] |= 0x80;  // a full 768 bits
        std::copy(x.begin(), x.end(), exponent_bytes + (kDhPrimeLength - x.size()));
        base_bytes[kDhPrimeLength - 1] = dh_generator();
        if (!generator) {
            std::copy(given_base.begin(), given_base.end(),
                      base_bytes + (kDhPrimeLength - given_base.size()));
        }
        check(mp_init_multi(&p, &e, &base, &r, nullptr) == MP_OKAY, "mp_init");
        check(mp_from_ubin(&p, dh_prime(), kDhPrimeLength) == MP_OKAY, "p");
        check(mp_from_ubin(&e, x.data(), x.size()) == MP_OKAY, "e");
        bn_p = BN_bin2bn(dh_prime(), int(kDhPrimeLength), nullptr);
        bn_e = BN_bin2bn(x.data(), int(x.size()), nullptr);
        if (generator) {
            mp_set(&base, dh_generator());
            bn_base = BN_new();
            check(BN_set_word(bn_base, dh_generator()) == 1, "g");
        } else {
            check(mp_from_ubin(&base, given_base.data(), given_base.size()) == MP_OKAY, "base");
            bn_base = BN_bin2bn(given_base.data(), int(given_base.size()), nullptr);
        }
        check(ctx && bn_p && bn_e && bn_base && bn_r, "OpenSSL numbers");
    }
    ~ModexpSides() {
        mp_clear_multi(&p, &e, &base, &r, nullptr);
        BN_free(bn_r);
        BN_free(bn_base);
        BN_free(bn_e);
        BN_free(bn_p);
        BN_CTX_free(ctx);
    }
    ModexpSides(const ModexpSides&) = delete;
    ModexpSides& operator=(const ModexpSides&) = delete;

    // Every side's answer must be the same number, or the comparison means nothing.
    void agree() {
        check(BN_mod_exp(bn_r, bn_base, bn_e, bn_p, ctx) == 1, "BN_mod_exp");
        std::vector<uint8_t> want(kDhPrimeLength), got(kDhPrimeLength);
        check(BN_bn2binpad(bn_r, want.data(), int(want.size())) == int(want.size()), "bn2bin");
        size_t written = 0;
        check(mp_exptmod(&base, &e, &p, &r) == MP_OKAY, "mp_exptmod");
        check(mp_to_ubin(&r, got.data() + (got.size() - mp_ubin_size(&r)), mp_ubin_size(&r),
                         &written) == MP_OKAY &&
                  got == want,
              "mp_exptmod agrees with OpenSSL");
        ours();
        check(std::equal(want.begin(), want.end(), out), "ours agrees with OpenSSL");
        portable();
        check(std::equal(want.begin(), want.end(), out), "the portable path agrees with OpenSSL");
    }
    void openssl() { check(BN_mod_exp(bn_r, bn_base, bn_e, bn_p, ctx) == 1, "BN_mod_exp"); }
    void tommath() { check(mp_exptmod(&base, &e, &p, &r) == MP_OKAY, "mp_exptmod"); }
    void ours() {
        check((generator ? dh_generator_power(exponent_bytes, out)
                         : dh_power(base_bytes, exponent_bytes, out)) == 0,
              "dh_power");
    }
    void portable() {
        if (generator) {
            p784_generator_power_on(P784Path::kPortable, exponent_bytes, out);
        } else {
            p784_power_on(P784Path::kPortable, base_bytes, exponent_bytes, out);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 41;
    check(rounds > 0, "rounds");
    {
        ModexpSides g({});
        g.agree();
        print_alternating("modexp g=3, 768-bit exponent: mp_exptmod", "BN_mod_exp",
                          run_alternating(
                              rounds, 20, [&] { g.tommath(); }, [&] { g.openssl(); }));
        print_alternating("modexp g=3, 768-bit exponent: dh_generator_power", "BN_mod_exp",
                          run_alternating(
                              rounds, 20, [&] { g.ours(); }, [&] { g.openssl(); }));
        print_alternating("modexp g=3, 768-bit exponent: portable path", "BN_mod_exp",
                          run_alternating(
                              rounds, 20, [&] { g.portable(); }, [&] { g.openssl(); }));
    }
    {
        std::vector<uint8_t> y = pattern(kDhPrimeLength, 0xC3);
        y[0] &= 0x7F;  // below p
        ModexpSides other(y);
        other.agree();
        print_alternating("modexp other base, 768-bit exp: mp_exptmod", "BN_mod_exp",
                          run_alternating(
                              rounds, 20, [&] { other.tommath(); }, [&] { other.openssl(); }));
        print_alternating("modexp other base, 768-bit exp: dh_power", "BN_mod_exp",
                          run_alternating(
                              rounds, 20, [&] { other.ours(); }, [&] { other.openssl(); }));
        print_alternating("modexp other base, 768-bit exp: portable path", "BN_mod_exp",
                          run_alternating(
                              rounds, 20, [&] { other.portable(); }, [&] { other.openssl(); }));
    }
    {
        const std::vector<uint8_t> data = pattern(1 << 20, 0x11);
        uint8_t ours[kMd5Length], theirs[EVP_MAX_MD_SIZE];
        unsigned theirs_length = 0;
        md5_digest(data.data(), uint32_t(data.size()), ours);
        check(
            EVP_Digest(data.data(), data.size(), theirs, &theirs_length, EVP_md5(), nullptr) == 1 &&
                theirs_length == kMd5Length && std::equal(ours, ours + kMd5Length, theirs),
            "MD5 agrees with OpenSSL");
        print_alternating(
            "MD5, 1 MiB: md5_digest", "EVP md5",
            run_alternating(
                rounds, 5, [&] { md5_digest(data.data(), uint32_t(data.size()), ours); },
                [&] {
                    (void)EVP_Digest(data.data(), data.size(), theirs, &theirs_length, EVP_md5(),
                                     nullptr);
                }));
    }
    return 0;
}
