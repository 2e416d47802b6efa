#include "crypto/dh_power.h"

#include "crypto/group.h"
#include "crypto/p784.h"
#include "platform/memory.h"

namespace {

// Big-endian, left-padded to the routine's width; false when the value does not fit.
bool to_bytes(const mp_int* v, uint8_t out[kP784Bytes]) {
    if (mp_isneg(v)) {
        return false;
    }
    size_t size = mp_ubin_size(v);
    if (size > kP784Bytes) {
        return false;
    }
    for (uint32_t i = 0; i < kP784Bytes; ++i) {
        out[i] = 0;
    }
    size_t written = 0;
    return mp_to_ubin(v, out + (kP784Bytes - size), size, &written) == MP_OKAY;
}

bool is_group_modulus(const mp_int* modulus) {
    uint8_t bytes[kP784Bytes];
    return to_bytes(modulus, bytes) && p784_is_modulus(bytes, kP784Bytes);
}

}  // namespace

mp_err dh_power(const mp_int* base, const mp_int* exponent, const mp_int* modulus, mp_int* out) {
    uint8_t b[kP784Bytes], e[kP784Bytes], r[kP784Bytes];
    if (!is_group_modulus(modulus) || !to_bytes(base, b) || !to_bytes(exponent, e)) {
        return mp_exptmod(base, exponent, modulus, out);
    }
    if (mp_cmp_d(base, dh_generator()) == MP_EQ) {
        p784_generator_power(e, r);
    } else {
        p784_power(b, e, r);
    }
    mp_err rc = mp_from_ubin(out, r, kP784Bytes);
    plat_mem_wipe(e, sizeof(e));
    plat_mem_wipe(r, sizeof(r));
    return rc;
}
