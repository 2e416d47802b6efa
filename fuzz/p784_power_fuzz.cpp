// The dedicated exponentiation against LibTomMath: every routine for the group's prime on every
// path this processor has (both limb widths, the portable and the x86-64 ones), and dh_power,
// must give mp_exptmod's answer for any base and exponent, so the paths agree with each other
// too.
//
// Input: one byte of flags, one byte of zero-leading-bytes for the exponent, then the base and
// the exponent (kP784Bytes each, zero-padded when the input is short). The flags push either
// number into the last values below 2^784, where p and the reduction's edges lie, which random
// bytes would almost never reach.
#include <tommath.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "crypto/dh_power.h"
#include "crypto/group.h"
#include "crypto/p784.h"

namespace {

constexpr uint8_t kBaseNearTop = 1;
constexpr uint8_t kExponentNearTop = 2;
constexpr uint8_t kBaseIsGenerator = 4;
// The 32-bit limbs cost four times the work under the sanitizers: only when asked.
constexpr uint8_t kNarrowToo = 8;
// All but the last three bytes set: values from 2^784 - 2^24 up, so around p.
constexpr size_t kTopOnes = kP784Bytes - 3;

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

struct Number {
    mp_int n;
    Number() { check(mp_init(&n) == MP_OKAY); }
    ~Number() { mp_clear(&n); }
    Number(const Number&) = delete;
    Number& operator=(const Number&) = delete;
};

void to_bytes(const mp_int* v, uint8_t out[kP784Bytes]) {
    size_t size = mp_ubin_size(v), written = 0;
    check(size <= kP784Bytes);
    std::memset(out, 0, kP784Bytes);
    check(mp_to_ubin(v, out + (kP784Bytes - size), size, &written) == MP_OKAY);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t flags = size > 0 ? data[0] : 0;
    uint8_t leading_zeros = size > 1 ? uint8_t(data[1] % kP784Bytes) : 0;
    const uint8_t* rest = size > 2 ? data + 2 : nullptr;
    size_t rest_size = size > 2 ? size - 2 : 0;

    uint8_t base[kP784Bytes] = {}, exponent[kP784Bytes] = {};
    size_t take = rest_size < kP784Bytes ? rest_size : kP784Bytes;
    if (take != 0) {
        std::memcpy(base, rest, take);
    }
    size_t take_exponent = rest_size - take < kP784Bytes ? rest_size - take : kP784Bytes;
    if (take_exponent != 0) {
        std::memcpy(exponent, rest + take, take_exponent);
    }
    if (flags & kBaseNearTop) {
        std::memset(base, 0xFF, kTopOnes);
    }
    if (flags & kExponentNearTop) {
        std::memset(exponent, 0xFF, kTopOnes);
    }
    if (flags & kBaseIsGenerator) {
        std::memset(base, 0, kP784Bytes);
        base[kP784Bytes - 1] = dh_generator();
    }
    std::memset(exponent, 0, leading_zeros);

    Number p, b, e, expected;
    check(mp_from_ubin(&p.n, dh_prime(), kDhPrimeLength) == MP_OKAY);
    check(mp_from_ubin(&b.n, base, kP784Bytes) == MP_OKAY);
    check(mp_from_ubin(&e.n, exponent, kP784Bytes) == MP_OKAY);
    check(mp_exptmod(&b.n, &e.n, &p.n, &expected.n) == MP_OKAY);
    uint8_t want[kP784Bytes];
    to_bytes(&expected.n, want);

    uint8_t got[kP784Bytes];
    p784_power(base, exponent, got);
    check(std::memcmp(got, want, kP784Bytes) == 0);
    for (P784Path path : {P784Path::kNarrow, P784Path::kPortable, P784Path::kX64, P784Path::kAdx}) {
        if (!p784_path_available(path) || (path == P784Path::kNarrow && !(flags & kNarrowToo))) {
            continue;
        }
        p784_power_on(path, base, exponent, got);
        check(std::memcmp(got, want, kP784Bytes) == 0);
        if (flags & kBaseIsGenerator) {
            p784_generator_power_on(path, exponent, got);
            check(std::memcmp(got, want, kP784Bytes) == 0);
        }
    }
    if (flags & kBaseIsGenerator) {
        p784_generator_power(exponent, got);
        check(std::memcmp(got, want, kP784Bytes) == 0);
    }
    // dh_power's bases lie below p.
    if (mp_cmp(&b.n, &p.n) == MP_LT) {
        check(dh_power(base, exponent, got) == 0);
        check(std::memcmp(got, want, kP784Bytes) == 0);
    }
    return 0;
}
