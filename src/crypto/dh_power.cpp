#include "crypto/dh_power.h"

#include <tommath.h>

#include "crypto/crypto_errors.h"
#include "crypto/p784.h"

static_assert(kP784Bytes == kDhPrimeLength, "the dedicated routines work at the group's width");

namespace {

// Big-endian, left-padded to the group's width; v is below p, so it fits.
bool write_fixed(const mp_int* v, uint8_t out[kDhPrimeLength]) {
    size_t size = mp_ubin_size(v);
    if (size > kDhPrimeLength) {
        return false;
    }
    for (uint32_t i = 0; i < kDhPrimeLength; ++i) {
        out[i] = 0;
    }
    size_t written = 0;
    return mp_to_ubin(v, out + (kDhPrimeLength - size), size, &written) == MP_OKAY;
}

}  // namespace

bool dh_group_is_dedicated() {
    static const bool dedicated = p784_is_modulus(dh_prime(), kDhPrimeLength);
    return dedicated;
}

uint32_t dh_power_general(const uint8_t base[kDhPrimeLength],
                          const uint8_t exponent[kDhPrimeLength], uint8_t out[kDhPrimeLength]) {
    mp_int p, b, e, r;
    if (mp_init_multi(&p, &b, &e, &r, nullptr) != MP_OKAY) {
        return kDhMathFailure;
    }
    bool ok = mp_from_ubin(&p, dh_prime(), kDhPrimeLength) == MP_OKAY &&
              mp_from_ubin(&b, base, kDhPrimeLength) == MP_OKAY &&
              mp_from_ubin(&e, exponent, kDhPrimeLength) == MP_OKAY &&
              mp_exptmod(&b, &e, &p, &r) == MP_OKAY && write_fixed(&r, out);
    // The exponent may be a private key.
    mp_zero(&e);
    mp_clear_multi(&p, &b, &e, &r, nullptr);
    return ok ? kCryptOk : kDhMathFailure;
}

uint32_t dh_power(const uint8_t base[kDhPrimeLength], const uint8_t exponent[kDhPrimeLength],
                  uint8_t out[kDhPrimeLength]) {
    if (!dh_group_is_dedicated()) {
        return dh_power_general(base, exponent, out);
    }
    p784_power(base, exponent, out);
    return kCryptOk;
}

uint32_t dh_generator_power(const uint8_t exponent[kDhPrimeLength], uint8_t out[kDhPrimeLength]) {
    if (!dh_group_is_dedicated()) {
        uint8_t g[kDhPrimeLength] = {};
        g[kDhPrimeLength - 1] = dh_generator();
        return dh_power_general(g, exponent, out);
    }
    p784_generator_power(exponent, out);
    return kCryptOk;
}
