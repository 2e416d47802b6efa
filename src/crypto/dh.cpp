#include "crypto/dh.h"

#include "crypto/crypto_errors.h"
#include "crypto/dh_power.h"
#include "crypto/group.h"
#include "crypto/md5.h"
#include "crypto/rand.h"
#include "platform/bytes.h"
#include "platform/memory.h"

namespace {

constexpr uint32_t kSection = 1;
constexpr uint32_t kKindKey = 0;
constexpr uint32_t kKindWrapped = 3;
constexpr uint8_t kBlobConstant = 12;
constexpr uint8_t kRecordConstant = 3;
constexpr uint32_t kBlobHeader = 6;    // version, section, kind, type, constant
constexpr uint32_t kRecordHeader = 5;  // version, section, kind, constant
constexpr uint32_t kRecordFixed = 13;  // header, E and K fields

// p and g as numbers, for the length of one operation.
struct Group {
    mp_int p{};
    mp_int g{};
    bool ok = false;
    Group() {
        if (mp_init_multi(&p, &g, nullptr) != MP_OKAY) {
            return;
        }
        ok = mp_from_ubin(&p, dh_prime(), kDhPrimeLength) == MP_OKAY;
        mp_set(&g, dh_generator());
    }
    ~Group() {
        mp_clear(&p);
        mp_clear(&g);
    }
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;
};

// 0, 1 and p-1 (and anything outside the group) would fix the shared secret.
uint32_t check_public_value(const mp_int* y, const mp_int* p) {
    mp_int top{};
    if (mp_init(&top) != MP_OKAY) {
        return kDhNoMemory;
    }
    uint32_t rc = kDhInvalidKey;
    if (mp_sub_d(p, 2, &top) != MP_OKAY) {
        rc = kDhMathFailure;
    } else if (mp_cmp_d(y, 2) != MP_LT && mp_cmp(y, &top) != MP_GT) {
        rc = kCryptOk;
    }
    mp_clear(&top);
    return rc;
}

// An empty number is read from a byte that is never looked at.
const uint8_t kNone = 0;

// Both numbers of a key, or neither: the key is zeroed when they cannot be made.
uint32_t init_numbers(DhKey* key) {
    if (mp_init_multi(&key->x, &key->y, nullptr) != MP_OKAY) {
        plat_mem_fill(key, 0, sizeof(*key));
        return kDhNoMemory;
    }
    return kCryptOk;
}

void reset(DhKey* key) {
    mp_clear(&key->x);
    mp_clear(&key->y);
    plat_mem_fill(key, 0, sizeof(*key));
    key->type = kDhKeyPublic;
}

// Big-endian, left-padded to exactly width bytes.
bool write_padded(const mp_int* v, uint8_t* out, uint32_t width) {
    size_t size = mp_ubin_size(v);
    if (size > width) {
        return false;
    }
    plat_mem_fill(out, 0, width);
    size_t written = 0;
    return mp_to_ubin(v, out + (width - size), size, &written) == MP_OKAY;
}

uint32_t pad_from_secret(const DhKey* own, const DhKey* peer, uint8_t pad[kMd5Length]) {
    uint8_t secret[kDhPrimeLength];
    uint32_t secret_length = 0;
    uint32_t rc = dh_shared_secret(own, peer, secret, sizeof(secret), &secret_length);
    if (rc == kCryptOk) {
        md5_digest(secret, secret_length, pad);
    }
    plat_mem_wipe(secret, sizeof(secret));
    return rc;
}

}  // namespace

void dh_free_key(DhKey* key) {
    if (key != nullptr) {
        reset(key);
    }
}

uint32_t dh_key_from_exponent(const uint8_t* x, uint32_t x_length, DhKey* key) {
    if (key == nullptr || (x == nullptr && x_length != 0)) {
        return kDhBadArgument;
    }
    plat_mem_fill(key, 0, sizeof(*key));
    Group group;
    if (!group.ok) {
        return kDhMathFailure;
    }
    if (uint32_t rc = init_numbers(key); rc != kCryptOk) {
        return rc;
    }
    if (mp_from_ubin(&key->x, x ? x : &kNone, x_length) != MP_OKAY ||
        dh_power(&group.g, &key->x, &group.p, &key->y) != MP_OKAY) {
        reset(key);
        return kDhMathFailure;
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
    blob[0] = uint8_t(kDhBlobVersion);
    blob[1] = uint8_t(kDhBlobVersion >> 8);
    blob[2] = kSection;
    blob[3] = kKindKey;
    blob[4] = uint8_t(type);
    blob[5] = kBlobConstant;
    bytes_store_le32(kDhValueLength, blob + 6);
    bool ok = write_padded(&key->y, blob + 10, kDhValueLength);
    if (ok && type == kDhKeyPrivate) {
        bytes_store_le32(kDhValueLength, blob + 108);
        ok = write_padded(&key->x, blob + 112, kDhValueLength);
    }
    if (!ok) {
        plat_mem_wipe(blob, needed);
        return kDhInvalidKey;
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
    Group group;
    if (!group.ok) {
        return kDhMathFailure;
    }
    if (uint32_t rc = init_numbers(key); rc != kCryptOk) {
        return rc;
    }
    if (mp_from_ubin(&key->y, y_length ? y : &kNone, y_length) != MP_OKAY ||
        (x != nullptr && mp_from_ubin(&key->x, x_length ? x : &kNone, x_length) != MP_OKAY)) {
        reset(key);
        return kDhMathFailure;
    }
    uint32_t rc = check_public_value(&key->y, &group.p);
    if (rc != kCryptOk) {
        reset(key);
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
    if (own->type != kDhKeyPrivate) {
        return kDhNotPrivate;
    }
    Group group;
    if (!group.ok) {
        return kDhMathFailure;
    }
    // Keys may be built by hand as well as imported, so the check is repeated here.
    uint32_t rc = check_public_value(&peer->y, &group.p);
    if (rc != kCryptOk) {
        return rc;
    }
    mp_int secret{};
    if (mp_init(&secret) != MP_OKAY) {
        return kDhNoMemory;
    }
    if (dh_power(&peer->y, &own->x, &group.p, &secret) != MP_OKAY) {
        rc = kDhMathFailure;
    } else {
        size_t size = mp_ubin_size(&secret);
        size_t written = 0;
        if (size > room) {
            rc = kDhBufferTooSmall;
        } else if (mp_to_ubin(&secret, out, size, &written) != MP_OKAY) {
            rc = kDhMathFailure;
        } else {
            *out_length = uint32_t(written);
        }
    }
    mp_clear(&secret);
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
