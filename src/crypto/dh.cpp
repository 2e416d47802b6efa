#include "crypto/dh.h"

#include <tommath.h>

#include "crypto/crypto_errors.h"
#include "crypto/dh_power.h"
#include "crypto/group.h"
#include "crypto/md5.h"
#include "crypto/rand.h"
#include "platform/bytes.h"
#include "platform/memory.h"

static_assert(kDhValueLength == kDhPrimeLength, "blob values are as wide as p");

namespace {

constexpr uint32_t kSection = 1;
constexpr uint32_t kKindKey = 0;
constexpr uint32_t kKindWrapped = 3;
constexpr uint8_t kBlobConstant = 12;
constexpr uint8_t kRecordConstant = 3;
// The field widths add up to these: 2 + 1 + 1 + 1 + 1 = 6 for a blob, and one byte less for a
// record, which has no type. With its two 4-byte length fields a record spends 5 + 4 + 4 = 13
// bytes beyond the blob and the key.
constexpr uint32_t kBlobHeader = 6;    // version, section, kind, type, constant
constexpr uint32_t kRecordHeader = 5;  // version, section, kind, constant
constexpr uint32_t kRecordFixed = 13;  // header, E and K fields

// Keeps the optimiser from turning a mask back into a branch.
uint32_t barrier(uint32_t x) {
#if defined(__GNUC__)
    __asm__("" : "+r"(x));
#endif
    return x;
}

// Big-endian comparison of two values at the fixed width: -1, 0 or 1. For public values only.
int compare_fixed(const uint8_t* a, const uint8_t* b) {
    for (uint32_t i = 0; i < kDhValueLength; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

// 0, 1 and p-1 (and anything outside the group) would fix the shared secret.
uint32_t check_public_value(const uint8_t y[kDhValueLength]) {
    uint8_t two[kDhValueLength] = {};
    two[kDhValueLength - 1] = 2;
    uint8_t top[kDhValueLength];  // p - 2
    plat_mem_copy(top, dh_prime(), kDhValueLength);
    uint32_t borrow = 2;
    for (uint32_t i = kDhValueLength; i-- > 0;) {
        uint32_t digit = uint32_t(top[i]) - borrow;
        top[i] = uint8_t(digit);
        borrow = digit >> 31;
    }
    return compare_fixed(y, two) >= 0 && compare_fixed(y, top) <= 0 ? kCryptOk : kDhInvalidKey;
}

// Whether the bytes before the last width bytes of a value are all zero, so the value fits
// that width. Only blobs from outside and exponents of tests are ever wider.
bool fits_width(const uint8_t* value, uint32_t length, uint32_t width) {
    for (uint32_t i = 0; i + width < length; ++i) {
        if (value[i] != 0) {
            return false;
        }
    }
    return true;
}

// value mod (p - 1) at the fixed width, for an exponent wider than p: b^x = b^(x mod (p-1))
// for every b the group has.
uint32_t reduce_exponent(const uint8_t* value, uint32_t length, uint8_t out[kDhValueLength]) {
    mp_int x, order;
    if (mp_init_multi(&x, &order, nullptr) != MP_OKAY) {
        return kDhMathFailure;
    }
    size_t size = 0, written = 0;
    bool ok = mp_from_ubin(&x, value, length) == MP_OKAY &&
              mp_from_ubin(&order, dh_prime(), kDhPrimeLength) == MP_OKAY &&
              mp_sub_d(&order, 1, &order) == MP_OKAY && mp_mod(&x, &order, &x) == MP_OKAY;
    if (ok) {
        size = mp_ubin_size(&x);
        plat_mem_fill(out, 0, kDhValueLength);
        ok = size <= kDhValueLength &&
             mp_to_ubin(&x, out + (kDhValueLength - size), size, &written) == MP_OKAY;
    }
    mp_zero(&x);
    mp_clear_multi(&x, &order, nullptr);
    return ok ? kCryptOk : kDhMathFailure;
}

// An exponent of any length into the key's fixed-width x.
uint32_t place_exponent(const uint8_t* value, uint32_t length, DhKey* key) {
    if (length <= kDhValueLength) {
        plat_mem_copy(key->x + (kDhValueLength - length), value, length);
        return kCryptOk;
    }
    if (fits_width(value, length, kDhValueLength)) {
        plat_mem_copy(key->x, value + (length - kDhValueLength), kDhValueLength);
        return kCryptOk;
    }
    key->x_reduced = 1;
    return reduce_exponent(value, length, key->x);
}

// Leading zero bytes of a fixed-width value, counted without a branch on any byte.
uint32_t leading_zero_bytes(const uint8_t v[kDhValueLength]) {
    uint32_t count = 0;
    uint32_t still = 1;  // every byte so far was zero
    for (uint32_t i = 0; i < kDhValueLength; ++i) {
        still &= barrier(((uint32_t(v[i]) - 1) >> 8) & 1u);
        count += still;
    }
    return count;
}

// v moved toward its start by shift bytes (shift up to 127), zeros behind: one masked pass per
// bit of shift, so what is read and written does not depend on it.
void shift_out_hidden(uint8_t v[kDhValueLength], uint32_t shift) {
    for (uint32_t bit = 0; bit < 7; ++bit) {
        const uint32_t step = 1u << bit;
        const uint8_t take = uint8_t(0u - barrier((shift >> bit) & 1u));
        for (uint32_t i = 0; i < kDhValueLength; ++i) {
            const uint8_t moved = i + step < kDhValueLength ? v[i + step] : 0;
            v[i] = uint8_t((moved & take) | (v[i] & ~take));
        }
    }
}

// The shared secret without its leading zero bytes, at the start of secret, and its length.
uint32_t minimal_secret(const DhKey* own, const DhKey* peer, uint8_t secret[kDhValueLength],
                        uint32_t* length) {
    if (own->type != kDhKeyPrivate) {
        return kDhNotPrivate;
    }
    // Keys may be built by hand as well as imported, so the check is repeated here.
    uint32_t rc = check_public_value(peer->y);
    if (rc == kCryptOk) {
        rc = dh_power(peer->y, own->x, secret);
    }
    if (rc != kCryptOk) {
        return rc;
    }
    const uint32_t zeros = leading_zero_bytes(secret);
    shift_out_hidden(secret, zeros);
    *length = kDhValueLength - zeros;
    return kCryptOk;
}

uint32_t pad_from_secret(const DhKey* own, const DhKey* peer, uint8_t pad[kMd5Length]) {
    uint8_t secret[kDhValueLength];
    uint32_t length = 0;
    uint32_t rc = minimal_secret(own, peer, secret, &length);
    if (rc == kCryptOk) {
        md5_digest_hidden_length(secret, kDhValueLength, length, pad);
    }
    plat_mem_wipe(secret, sizeof(secret));
    return rc;
}

}  // namespace

void dh_free_key(DhKey* key) {
    if (key != nullptr) {
        plat_mem_wipe(key, sizeof(*key));
        key->type = kDhKeyPublic;
    }
}

uint32_t dh_key_from_exponent(const uint8_t* x, uint32_t x_length, DhKey* key) {
    if (key == nullptr || (x == nullptr && x_length != 0)) {
        return kDhBadArgument;
    }
    plat_mem_fill(key, 0, sizeof(*key));
    uint32_t rc = place_exponent(x, x_length, key);
    if (rc == kCryptOk) {
        rc = dh_generator_power(key->x, key->y);
    }
    if (rc != kCryptOk) {
        dh_free_key(key);
        return rc;
    }
    key->type = kDhKeyPrivate;
    return kCryptOk;
}

uint32_t dh_make_key(DhKey* key) {
    if (key == nullptr) {
        return kDhBadArgument;
    }
    uint8_t x[kDhExponentLength];
    if (rand_bytes(x, sizeof(x)) != kCryptOk) {
        plat_mem_fill(key, 0, sizeof(*key));
        return kDhRandomFailure;
    }
    uint32_t rc = dh_key_from_exponent(x, sizeof(x), key);
    plat_mem_wipe(x, sizeof(x));
    return rc;
}

uint32_t dh_export_key(const DhKey* key, uint32_t type, uint8_t* blob, uint32_t room,
                       uint32_t* blob_length) {
    if (key == nullptr || blob == nullptr || blob_length == nullptr) {
        return kDhBadArgument;
    }
    if (type != kDhKeyPrivate && type != kDhKeyPublic) {
        return kDhInvalidType;
    }
    if (type == kDhKeyPrivate && key->type != kDhKeyPrivate) {
        return kDhNotPrivate;
    }
    uint32_t needed = type == kDhKeyPrivate ? kDhPrivateBlobLength : kDhPublicBlobLength;
    if (room < needed) {
        return kDhBufferTooSmall;
    }
    // An exponent that came wider than the blob's field cannot be written back as it came.
    if (type == kDhKeyPrivate && key->x_reduced) {
        return kDhInvalidKey;
    }
    blob[0] = uint8_t(kDhBlobVersion);
    blob[1] = uint8_t(kDhBlobVersion >> 8);
    blob[2] = kSection;
    blob[3] = kKindKey;
    blob[4] = uint8_t(type);
    blob[5] = kBlobConstant;
    bytes_store_le32(kDhValueLength, blob + 6);
    plat_mem_copy(blob + 10, key->y, kDhValueLength);
    if (type == kDhKeyPrivate) {
        bytes_store_le32(kDhValueLength, blob + 108);
        plat_mem_copy(blob + 112, key->x, kDhValueLength);
    }
    *blob_length = needed;
    return kCryptOk;
}

uint32_t dh_import_key(const uint8_t* blob, uint32_t length, DhKey* key) {
    if (blob == nullptr || key == nullptr) {
        return kDhBadArgument;
    }
    plat_mem_fill(key, 0, sizeof(*key));
    if (length < kBlobHeader || bytes_load_le16(blob) > kDhBlobVersion || blob[2] != kSection ||
        blob[3] != kKindKey) {
        return kDhInvalidPacket;
    }
    uint32_t type = blob[4];
    if (type != kDhKeyPrivate && type != kDhKeyPublic) {
        return kDhInvalidType;
    }
    // Every announced length is compared with what remains, never added to an offset first.
    if (length < kBlobHeader + 4) {
        return kDhInvalidPacket;
    }
    uint32_t y_length = bytes_load_le32(blob + kBlobHeader);
    if (y_length > length - (kBlobHeader + 4)) {
        return kDhInvalidPacket;
    }
    const uint8_t* y = blob + kBlobHeader + 4;
    uint32_t rest = length - (kBlobHeader + 4) - y_length;
    const uint8_t* x = nullptr;
    uint32_t x_length = 0;
    if (type == kDhKeyPrivate) {
        if (rest < 4) {
            return kDhInvalidPacket;
        }
        x_length = bytes_load_le32(y + y_length);
        if (x_length > rest - 4) {
            return kDhInvalidPacket;
        }
        x = y + y_length + 4;
    }
    // A y wider than the field is below p only when what lies before the field is zero.
    if (!fits_width(y, y_length, kDhValueLength)) {
        return kDhInvalidKey;
    }
    const uint32_t y_taken = y_length < kDhValueLength ? y_length : kDhValueLength;
    plat_mem_copy(key->y + (kDhValueLength - y_taken), y + (y_length - y_taken), y_taken);
    uint32_t rc = check_public_value(key->y);
    if (rc == kCryptOk && x != nullptr) {
        rc = place_exponent(x, x_length, key);
    }
    if (rc != kCryptOk) {
        dh_free_key(key);
        return rc;
    }
    key->type = type;
    return kCryptOk;
}

uint32_t dh_shared_secret(const DhKey* own, const DhKey* peer, uint8_t* out, uint32_t room,
                          uint32_t* out_length) {
    if (own == nullptr || peer == nullptr || out == nullptr || out_length == nullptr) {
        return kDhBadArgument;
    }
    uint8_t secret[kDhValueLength];
    uint32_t length = 0;
    uint32_t rc = minimal_secret(own, peer, secret, &length);
    if (rc == kCryptOk) {
        if (room >= kDhValueLength) {
            plat_mem_copy(out, secret, kDhValueLength);
            *out_length = length;
        } else if (length > room) {
            // A room this small tells the secret's length by its outcome anyway.
            rc = kDhBufferTooSmall;
        } else {
            plat_mem_copy(out, secret, length);
            *out_length = length;
        }
    }
    plat_mem_wipe(secret, sizeof(secret));
    return rc;
}

uint32_t dh_wrap_key(const uint8_t* key, uint32_t key_length, uint8_t* record, uint32_t room,
                     uint32_t* record_length, const DhKey* recipient) {
    if (key == nullptr || record == nullptr || record_length == nullptr || recipient == nullptr ||
        key_length > kDhWrapMaxKey) {
        return kDhBadArgument;
    }
    DhKey ephemeral;
    uint32_t rc = dh_make_key(&ephemeral);
    if (rc != kCryptOk) {
        return rc;
    }
    uint8_t blob[kDhPublicBlobLength];
    uint32_t blob_length = 0;
    uint8_t pad[kMd5Length];
    rc = dh_export_key(&ephemeral, kDhKeyPublic, blob, sizeof(blob), &blob_length);
    if (rc == kCryptOk && room < blob_length + key_length + kRecordFixed) {
        rc = kDhBufferTooSmall;
    }
    if (rc == kCryptOk) {
        rc = pad_from_secret(&ephemeral, recipient, pad);
    }
    if (rc == kCryptOk) {
        record[0] = uint8_t(kDhBlobVersion);
        record[1] = uint8_t(kDhBlobVersion >> 8);
        record[2] = kSection;
        record[3] = kKindWrapped;
        record[4] = kRecordConstant;
        bytes_store_le32(blob_length, record + kRecordHeader);
        plat_mem_copy(record + 9, blob, blob_length);
        bytes_store_le32(key_length, record + 9 + blob_length);
        uint8_t* wrapped = record + kRecordFixed + blob_length;
        for (uint32_t i = 0; i < key_length; ++i) {
            wrapped[i] = key[i] ^ pad[i];
        }
        *record_length = blob_length + key_length + kRecordFixed;
    }
    plat_mem_wipe(pad, sizeof(pad));
    dh_free_key(&ephemeral);
    return rc;
}

uint32_t dh_unwrap_key(const uint8_t* record, uint32_t length, uint8_t* key_out,
                       uint32_t* key_length, const DhKey* own) {
    if (record == nullptr || key_out == nullptr || key_length == nullptr || own == nullptr) {
        return kDhBadArgument;
    }
    if (own->type != kDhKeyPrivate) {
        return kDhNotPrivate;
    }
    if (length < kRecordFixed || bytes_load_le16(record) > kDhBlobVersion ||
        record[2] != kSection || record[3] != kKindWrapped) {
        return kDhInvalidPacket;
    }
    uint32_t e = bytes_load_le32(record + kRecordHeader);
    if (e > length - kRecordFixed) {
        return kDhInvalidPacket;
    }
    // K is checked before the exponentiation: a record that cannot be used costs nothing.
    uint32_t k = bytes_load_le32(record + 9 + e);
    if (k > length - e - kRecordFixed) {
        return kDhInvalidPacket;
    }
    if (k > *key_length || k > kDhWrapMaxKey) {
        return kDhBufferTooSmall;
    }
    DhKey ephemeral;
    uint32_t rc = dh_import_key(record + 9, e, &ephemeral);
    if (rc != kCryptOk) {
        return rc;
    }
    uint8_t pad[kMd5Length];
    rc = pad_from_secret(own, &ephemeral, pad);
    dh_free_key(&ephemeral);
    if (rc != kCryptOk) {
        return rc;
    }
    const uint8_t* wrapped = record + kRecordFixed + e;
    for (uint32_t i = 0; i < k; ++i) {
        key_out[i] = wrapped[i] ^ pad[i];
    }
    *key_length = k;
    plat_mem_wipe(pad, sizeof(pad));
    return kCryptOk;
}
