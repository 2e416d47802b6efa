// Whether the key agreement's time tells anything about its secrets, measured the way dudect
// does it: two classes of inputs, one that differs in the property under test and one that does
// not, drawn at random call by call and timed with the cycle counter; Welch's t over the
// timings, over all of them and over the fastest fractions (cropping the slow tail that
// interrupts and neighbours add). |t| above 4.5 means the classes are told apart.
//
// Rows:
//   control: dh_shared_secret on two classes of random secrets; what t looks like when nothing
//     differs on this machine today.
//   dh_key_from_exponent: 96-byte exponents with their first 32 bytes zero against full ones
//     (the exponent's length); and with 95 zero bytes, a one-byte exponent.
//   dh_shared_secret: secrets with a leading zero byte against secrets without.
//   dh_unwrap_key: the same through the service's side, a wrapped key whose ephemeral value
//     gives such a secret with the service's long-lived key.
//
//   dh_timing_bench [--timings N] [--only NAME]      (N per row, 1000000 by default)
#include <tommath.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "crypto/dh.h"
#include "crypto/group.h"
#include "crypto/p784.h"
#include "platform/bytes.h"
#include "platform/memory.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "dh_timing_bench: %s\n", what);
    std::exit(1);
}

uint64_t ticks() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_lfence();
    uint64_t t = __rdtsc();
    _mm_lfence();
    return t;
#else
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
#endif
}

// Mean and variance of one class, kept as they come (Welford).
struct Moments {
    double n = 0, mean = 0, m2 = 0;
    void add(double x) {
        n += 1;
        double delta = x - mean;
        mean += delta / n;
        m2 += delta * (x - mean);
    }
    double variance() const { return n > 1 ? m2 / (n - 1) : 0; }
};

double welch_t(const Moments& a, const Moments& b) {
    double spread = std::sqrt(a.variance() / a.n + b.variance() / b.n);
    return spread > 0 ? (a.mean - b.mean) / spread : 0;
}

struct RowResult {
    double t_all;
    double t_worst;         // the largest |t| over every crop, sign kept
    double worst_fraction;  // the fraction of fastest timings it was found in
    double median[2];       // cycles per call of each class
};

// One row: before each call the input of a randomly drawn class is copied into the place the
// call reads, untimed, so both classes meet the same memory.
RowResult measure(size_t timings, const std::function<void(int, size_t)>& stage,
                  const std::function<void()>& call, size_t pool) {
    std::mt19937_64 rng(0x5eed0000u + timings);
    std::vector<uint64_t> cycles(timings);
    std::vector<uint8_t> classes(timings);
    const size_t warm = std::min<size_t>(timings / 100, 10000);
    for (size_t i = 0; i < warm + timings; ++i) {
        const int c = int(rng() & 1);
        stage(c, size_t(rng() % pool));
        const uint64_t start = ticks();
        call();
        const uint64_t spent = ticks() - start;
        if (i >= warm) {
            cycles[i - warm] = spent;
            classes[i - warm] = uint8_t(c);
        }
    }
    // The crops dudect uses: thresholds at fractions 1 - 0.5^(10 (k+1) / 100) of the timings.
    std::vector<uint64_t> sorted = cycles;
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> fractions, thresholds;
    for (int k = 0; k < 100; ++k) {
        double fraction = 1 - std::pow(0.5, 10.0 * (k + 1) / 100);
        fractions.push_back(fraction);
        thresholds.push_back(double(sorted[size_t(fraction * double(timings - 1))]));
    }
    Moments all[2];
    std::vector<Moments> cropped(2 * thresholds.size());
    std::vector<uint64_t> by_class[2];
    for (size_t i = 0; i < timings; ++i) {
        const int c = classes[i];
        const double x = double(cycles[i]);
        all[c].add(x);
        by_class[c].push_back(cycles[i]);
        for (size_t k = 0; k < thresholds.size(); ++k) {
            if (x <= thresholds[k]) {
                cropped[2 * k + c].add(x);
            }
        }
    }
    RowResult r{welch_t(all[0], all[1]), welch_t(all[0], all[1]), 1.0, {0, 0}};
    for (size_t k = 0; k < thresholds.size(); ++k) {
        const Moments& a = cropped[2 * k];
        const Moments& b = cropped[2 * k + 1];
        if (a.n < 1000 || b.n < 1000) {
            continue;
        }
        const double t = welch_t(a, b);
        if (std::fabs(t) > std::fabs(r.t_worst)) {
            r.t_worst = t;
            r.worst_fraction = fractions[k];
        }
    }
    for (int c = 0; c < 2; ++c) {
        std::vector<uint64_t>& v = by_class[c];
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        r.median[c] = v.empty() ? 0 : double(v[v.size() / 2]);
    }
    return r;
}

void print_row(const char* name, size_t timings, const RowResult& r) {
    std::printf(
        "%-58s %8zu  t %7.2f  worst crop t %7.2f (fastest %5.1f%%)  median %.0f / %.0f %s\n", name,
        timings, r.t_all, r.t_worst, 100 * r.worst_fraction, r.median[0], r.median[1],
#if defined(__x86_64__) || defined(__i386__)
        "cycles"
#else
        "ns"
#endif
    );
    std::fflush(stdout);
}

using Value = std::vector<uint8_t>;  // 98 bytes, big-endian

Value random_value(std::mt19937_64& rng) {
    Value v(kDhValueLength);
    for (uint8_t& b : v) {
        b = uint8_t(rng());
    }
    return v;
}

// A value below p whose first byte is zero or, for nonzero, is not.
Value random_secret(std::mt19937_64& rng, bool leading_zero) {
    for (;;) {
        Value v = random_value(rng);
        if (leading_zero) {
            v[0] = 0;
            if (v[1] != 0) {
                return v;
            }
        } else if (v[0] != 0 && v[0] != 0xFF) {
            return v;  // 0xFF values may lie above p; leaving them out costs nothing
        }
    }
}

// e = x^-1 mod (p - 1) for the own key's exponent x, so that the peer value secret^e gives
// exactly secret: (secret^e)^x = secret.
Value inverse_exponent(const Value& own_x) {
    mp_int p, order, x, inverse;
    if (mp_init_multi(&p, &order, &x, &inverse, nullptr) != MP_OKAY ||
        mp_from_ubin(&p, dh_prime(), kDhPrimeLength) != MP_OKAY ||
        mp_sub_d(&p, 1, &order) != MP_OKAY ||
        mp_from_ubin(&x, own_x.data(), own_x.size()) != MP_OKAY ||
        mp_invmod(&x, &order, &inverse) != MP_OKAY) {
        fail("no inverse of the own exponent");
    }
    Value out(kDhValueLength, 0);
    size_t size = mp_ubin_size(&inverse), written = 0;
    if (mp_to_ubin(&inverse, out.data() + (out.size() - size), size, &written) != MP_OKAY) {
        fail("inverse to bytes");
    }
    mp_clear_multi(&p, &order, &x, &inverse, nullptr);
    return out;
}

// The own long-lived key's exponent: fixed and odd, so it has an inverse modulo p - 1.
Value own_exponent() {
    Value x(kDhExponentLength);
    for (uint32_t i = 0; i < kDhExponentLength; ++i) {
        x[i] = uint8_t(i * 151 + 17);
    }
    x[kDhExponentLength - 1] |= 1;
    return x;
}

DhKey own_key(const Value& x) {
    DhKey key{};
    if (dh_key_from_exponent(x.data(), uint32_t(x.size()), &key) != 0) {
        fail("own key");
    }
    return key;
}

// A public key of value y (98 bytes), made the way a peer's arrives: from its blob. Only the
// key's interface is used, so the same program measures any build of it.
DhKey public_key(const Value& y) {
    Value blob = {uint8_t(kDhBlobVersion),
                  uint8_t(kDhBlobVersion >> 8),
                  1,
                  0,
                  uint8_t(kDhKeyPublic),
                  12,
                  0,
                  0,
                  0,
                  0};
    bytes_store_le32(kDhValueLength, blob.data() + 6);
    blob.insert(blob.end(), y.begin(), y.end());
    DhKey key{};
    if (dh_import_key(blob.data(), uint32_t(blob.size()), &key) != 0) {
        key.type = ~0u;  // outside 2..p-2: refused
    }
    return key;
}

// Peer public keys whose secret with own is a random value with or without a leading zero byte.
std::vector<DhKey> peers(const DhKey& own, const Value& inverse, bool leading_zero, size_t count,
                         std::mt19937_64& rng) {
    std::vector<DhKey> out;
    while (out.size() < count) {
        const Value secret = random_secret(rng, leading_zero);
        Value y(kDhValueLength);
        p784_power(secret.data(), inverse.data(), y.data());
        DhKey peer = public_key(y);
        if (peer.type == ~0u) {
            continue;
        }
        uint8_t check[kDhValueLength];
        uint32_t length = 0;
        if (dh_shared_secret(&own, &peer, check, sizeof(check), &length) != 0 ||
            (length < kDhValueLength) != leading_zero ||
            !std::equal(check, check + length, secret.data() + (kDhValueLength - length))) {
            fail("a peer value does not give its secret");
        }
        out.push_back(peer);
    }
    return out;
}

// A wrapped-key record as a client sends it, with the peer's value as its ephemeral key.
Value record_for(const DhKey& peer) {
    uint8_t blob[kDhPublicBlobLength];
    uint32_t blob_length = 0;
    if (dh_export_key(&peer, kDhKeyPublic, blob, sizeof(blob), &blob_length) != 0) {
        fail("export a peer value");
    }
    Value record = {uint8_t(kDhBlobVersion), uint8_t(kDhBlobVersion >> 8), 1, 3, 3, 0, 0, 0, 0};
    bytes_store_le32(blob_length, record.data() + 5);
    record.insert(record.end(), blob, blob + blob_length);
    record.insert(record.end(), {uint8_t(kDhWrapMaxKey), 0, 0, 0});
    for (uint32_t i = 0; i < kDhWrapMaxKey; ++i) {
        record.push_back(uint8_t(i));
    }
    return record;
}

struct Options {
    size_t timings = 1000000;
    std::string only;
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--timings") == 0 && i + 1 < argc) {
            o.timings = std::strtoul(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            o.only = argv[++i];
        } else {
            fail("usage: dh_timing_bench [--timings N] [--only NAME]");
        }
    }
    if (o.timings < 10000) {
        fail("at least 10000 timings");
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    // Started once per run, before anything else: it cannot be started already.
    (void)plat_mem_init();
    constexpr size_t kPool = 512;
    std::mt19937_64 rng(784);
    const Value x = own_exponent();
    const DhKey own = own_key(x);
    const Value inverse = inverse_exponent(x);
    std::printf("each row: %zu timings, classes drawn at random call by call; path %d\n",
                options.timings, int(p784_best_path()));
    auto wanted = [&](const char* name) {
        return options.only.empty() || std::string(name).find(options.only) != std::string::npos;
    };

    const std::vector<DhKey> peer_pool[2] = {peers(own, inverse, false, kPool, rng),
                                             peers(own, inverse, true, kPool, rng)};
    const std::vector<DhKey> control_pool[2] = {peers(own, inverse, false, kPool, rng),
                                                peers(own, inverse, false, kPool, rng)};
    DhKey peer_slot{};
    uint8_t secret[kDhValueLength];
    uint32_t secret_length = 0;
    auto shared = [&] {
        if (dh_shared_secret(&own, &peer_slot, secret, sizeof(secret), &secret_length) != 0) {
            fail("dh_shared_secret");
        }
    };
    const char* control = "control: dh_shared_secret, random secrets in both classes";
    if (wanted(control)) {
        print_row(control, options.timings,
                  measure(
                      options.timings, [&](int c, size_t i) { peer_slot = control_pool[c][i]; },
                      shared, kPool));
    }
    const char* zero_byte = "dh_shared_secret: a leading zero byte in the secret or none";
    if (wanted(zero_byte)) {
        print_row(zero_byte, options.timings,
                  measure(
                      options.timings, [&](int c, size_t i) { peer_slot = peer_pool[c][i]; },
                      shared, kPool));
    }

    for (uint32_t zeros : {32u, 95u}) {
        Value exponents[2][kPool];
        for (int c = 0; c < 2; ++c) {
            for (Value& x : exponents[c]) {
                x = random_value(rng);
                x.resize(kDhExponentLength);
                x[0] |= 1;  // a full 96 bytes unless zeroed below
                if (c == 1) {
                    std::fill(x.begin(), x.begin() + zeros, 0);
                }
            }
        }
        uint8_t slot[kDhExponentLength];
        DhKey made{};
        const std::string name =
            "dh_key_from_exponent: " + std::to_string(zeros) + " leading zero bytes of 96 or none";
        if (!wanted(name.c_str())) {
            continue;
        }
        print_row(
            name.c_str(), options.timings,
            measure(
                options.timings,
                [&](int c, size_t i) { std::memcpy(slot, exponents[c][i].data(), sizeof(slot)); },
                [&] {
                    if (dh_key_from_exponent(slot, sizeof(slot), &made) != 0) {
                        fail("dh_key_from_exponent");
                    }
                },
                kPool));
    }

    const char* unwrap = "dh_unwrap_key: a leading zero byte in the secret or none";
    if (wanted(unwrap)) {
        std::vector<Value> records[2];
        for (int c = 0; c < 2; ++c) {
            for (const DhKey& peer : peer_pool[c]) {
                records[c].push_back(record_for(peer));
            }
        }
        Value slot(records[0][0].size());
        uint8_t key[kDhWrapMaxKey];
        print_row(unwrap, options.timings,
                  measure(
                      options.timings, [&](int c, size_t i) { slot = records[c][i]; },
                      [&] {
                          uint32_t key_length = sizeof(key);
                          if (dh_unwrap_key(slot.data(), uint32_t(slot.size()), key, &key_length,
                                            &own) != 0) {
                              fail("dh_unwrap_key");
                          }
                      },
                      kPool));
    }
    // Stopped once at the end of the run, after the start above.
    (void)plat_mem_shutdown();
    return 0;
}
