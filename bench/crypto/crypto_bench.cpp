// What an upload costs the cipher library: a key pair once, then one wrap or unwrap per body.
// The anchor is OpenSSL's BN_mod_exp over the same modulus and an exponent of the same size as
// ours, next to LibTomMath's mp_exptmod, so the figures read as ratios on any machine.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <tommath.h>

#include <cstdlib>
#include <vector>

#include "crypto/crypt.h"
#include "crypto/dh.h"
#include "crypto/group.h"
#include "platform/memory.h"

namespace {

struct Keys {
    char public_text[kPublicKeyTextLength + 1] = {};
    char private_text[kPrivateKeyTextLength + 1] = {};
    Keys() {
        if (crypt_make_key_pair(public_text, private_text) != 0)
            std::abort();
    }
};

const Keys& keys() {
    static const Keys k;
    return k;
}

std::vector<uint8_t> body(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7);
    return b;
}

// A fixed 768-bit exponent with its top bit set.
std::vector<uint8_t> exponent() {
    std::vector<uint8_t> x(kDhExponentLength);
    for (size_t i = 0; i < x.size(); ++i) x[i] = uint8_t(0x5A ^ (i * 37));
    x[0] |= 0x80;
    return x;
}

void BM_MakeKeyPair(benchmark::State& state) {
    char pub[kPublicKeyTextLength], priv[kPrivateKeyTextLength];
    for (auto _ : state) {
        benchmark::DoNotOptimize(crypt_make_key_pair(pub, priv));
    }
}
BENCHMARK(BM_MakeKeyPair)->Unit(benchmark::kMicrosecond);

void BM_Encipher(benchmark::State& state) {
    const auto plain = body(size_t(state.range(0)));
    for (auto _ : state) {
        uint8_t* out = nullptr;
        uint32_t length = 0;
        if (crypt_encipher("qv-crypt-3", keys().public_text, plain.data(), uint32_t(plain.size()),
                           &out, &length) != 0) {
            state.SkipWithError("encipher failed");
            break;
        }
        plat_free(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Encipher)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void BM_Decipher(benchmark::State& state) {
    const auto plain = body(size_t(state.range(0)));
    uint8_t* container = nullptr;
    uint32_t container_length = 0;
    if (crypt_encipher("qv-crypt-3", keys().public_text, plain.data(), uint32_t(plain.size()),
                       &container, &container_length) != 0) {
        state.SkipWithError("encipher failed");
        return;
    }
    for (auto _ : state) {
        uint8_t* out = nullptr;
        uint32_t length = 0;
        if (crypt_decipher("qv-crypt-3", keys().private_text, container, container_length, &out,
                           &length) != 0) {
            state.SkipWithError("decipher failed");
            break;
        }
        plat_free(out);
    }
    plat_free(container);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Decipher)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void BM_OpenSslModExp(benchmark::State& state) {
    const auto x = exponent();
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* p = BN_bin2bn(dh_prime(), int(kDhPrimeLength), nullptr);
    BIGNUM* e = BN_bin2bn(x.data(), int(x.size()), nullptr);
    BIGNUM* g = BN_new();
    BIGNUM* r = BN_new();
    BN_set_word(g, dh_generator());
    for (auto _ : state) {
        benchmark::DoNotOptimize(BN_mod_exp(r, g, e, p, ctx));
    }
    BN_free(r);
    BN_free(g);
    BN_free(e);
    BN_free(p);
    BN_CTX_free(ctx);
}
BENCHMARK(BM_OpenSslModExp)->Unit(benchmark::kMicrosecond);

void BM_TomMathExptmod(benchmark::State& state) {
    const auto x = exponent();
    mp_int p, e, g, r;
    if (mp_init_multi(&p, &e, &g, &r, nullptr) != MP_OKAY ||
        mp_from_ubin(&p, dh_prime(), kDhPrimeLength) != MP_OKAY ||
        mp_from_ubin(&e, x.data(), x.size()) != MP_OKAY) {
        state.SkipWithError("setup failed");
        return;
    }
    mp_set(&g, dh_generator());
    for (auto _ : state) {
        benchmark::DoNotOptimize(mp_exptmod(&g, &e, &p, &r));
    }
    mp_clear_multi(&p, &e, &g, &r, nullptr);
}
BENCHMARK(BM_TomMathExptmod)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Started once per run, before anything else: it cannot be started already.
    (void)plat_mem_init();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stopped once at the end of the run, after the start above.
    (void)plat_mem_shutdown();
    return 0;
}
