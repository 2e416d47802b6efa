// Key agreement: the group itself, agreement with an independent big-integer computation, key
// blobs and wrapped-key records from outside.
#include <gtest/gtest.h>

#include <tommath.h>

#include <string>

#include "crypto/crypto_errors.h"
#include "crypto/dh.h"
#include "crypto/group.h"
#include "crypto/md5.h"
#include "crypto/support/crypto_support.h"
#include "support/codes.h"
#include "wom_settings.h"

namespace {

// Python is handed the group as the build settings give it; only the prime check below states
// what the prime must be.
const std::string kPythonPrime = "int(\"" WOM_DH_PRIME_HEX "\", 16)";
const std::string kPythonGenerator = std::to_string(WOM_DH_GENERATOR);

// Python prints a number without leading zeros while the blobs pad theirs to a fixed width, so the
// library's text is cut to the same form: 000A becomes A, and a text of zeros becomes 0, as Python
// prints it.
std::string strip_zeros(const std::string& hex) {
    size_t at = hex.find_first_not_of('0');
    return at == std::string::npos ? "0" : hex.substr(at);
}

TEST(DhGroup, PrimeIsTheSafePrimeBelow2To784) {
    mp_int p, q, expected;
    ASSERT_EQ(mp_init_multi(&p, &q, &expected, nullptr), MP_OKAY);
    ASSERT_EQ(mp_from_ubin(&p, dh_prime(), kDhPrimeLength), MP_OKAY);
    EXPECT_EQ(mp_count_bits(&p), 784);
    ASSERT_EQ(mp_2expt(&expected, 784), MP_OKAY);
    ASSERT_EQ(mp_sub_d(&expected, 1204157, &expected), MP_OKAY);
    EXPECT_EQ(mp_cmp(&p, &expected), MP_EQ);

    mp_bool prime = MP_NO;
    // libtommath suggests the number of Miller-Rabin rounds for a number of this size. The verdict
    // comes back through the last argument and the return value reports just the status, so both
    // are checked.
    const int trials = mp_prime_rabin_miller_trials(784);
    ASSERT_EQ(mp_prime_is_prime(&p, trials, &prime), MP_OKAY);
    EXPECT_EQ(prime, MP_YES) << "p";
    // p is odd, so p - 1 halves exactly. With (p-1)/2 prime as well, 1 and p - 1 are the sole
    // values of order 1 or 2, and any other nonzero value has an order of at least (p-1)/2.
    ASSERT_EQ(mp_sub_d(&p, 1, &q), MP_OKAY);
    ASSERT_EQ(mp_div_2(&q, &q), MP_OKAY);
    prime = MP_NO;
    ASSERT_EQ(mp_prime_is_prime(&q, trials, &prime), MP_OKAY);
    EXPECT_EQ(prime, MP_YES) << "(p-1)/2";
    mp_clear_multi(&p, &q, &expected, nullptr);
    EXPECT_EQ(dh_generator(), 3);
}

class DhKeys : public MemSession {};

TEST_F(DhKeys, KeyPairTextsHaveTheBlobLayout) {
    const KeyPairTexts& pair = test_key_pair();
    // A public blob is 6 bytes of header, a 4-byte length and 98 bytes of y, 108 in total; a
    // private one adds another length and 98 bytes of x, which makes 210. The texts have two
    // digits for a byte.
    ASSERT_EQ(pair.public_text.size(), 216u);
    ASSERT_EQ(pair.private_text.size(), 420u);
    // Byte 4 is the type, 01 for public and 00 for private; 62000000 is 98, low byte first.
    EXPECT_EQ(pair.public_text.substr(0, 20),
              "9400010001"
              "0C62000000");
    EXPECT_EQ(pair.private_text.substr(0, 20),
              "9400010000"
              "0C62000000");
    EXPECT_EQ(pair.private_text.substr(20, 196), pair.public_text.substr(20, 196));
    EXPECT_EQ(pair.private_text.substr(216, 8), "62000000");
    // 96 random bytes of exponent, left-padded to 98.
    EXPECT_EQ(pair.private_text.substr(224, 4), "0000");
}

TEST_F(DhKeys, PublicValueMatchesPythonPow) {
    const KeyPairTexts& pair = test_key_pair();
    std::string x = pair.private_text.substr(224);
    std::string y = pair.public_text.substr(20);
    std::string expected =
        python("print(\"%X\" % pow(" + kPythonGenerator + ", 0x" + x + ", " + kPythonPrime + "))");
    EXPECT_EQ(strip_zeros(y), expected);
}

// Holds an imported key for the length of a scope, so an assertion that leaves the test early
// still frees it. The key starts zeroed, because the destructor hands it to dh_free_key after a
// failed import too; check rc before using it.
struct ImportedKey {
    DhKey key{};
    uint32_t rc;
    explicit ImportedKey(const std::string& text) {
        Bytes blob = from_hex(text);
        rc = dh_import_key(blob.data(), uint32_t(blob.size()), &key);
    }
    ~ImportedKey() { dh_free_key(&key); }
};

TEST_F(DhKeys, SharedSecretAgreesBothWaysAndWithPython) {
    ImportedKey a(test_key_pair().private_text), b(other_key_pair().private_text);
    ASSERT_CODE(a.rc, kCryptOk);
    ASSERT_CODE(b.rc, kCryptOk);
    uint8_t ab[98], ba[98];
    uint32_t ab_length = 0, ba_length = 0;
    // The private blobs carry both x and y, so either key can take either side: the first argument
    // gives x, the second y.
    ASSERT_CODE(dh_shared_secret(&a.key, &b.key, ab, sizeof(ab), &ab_length), kCryptOk);
    ASSERT_CODE(dh_shared_secret(&b.key, &a.key, ba, sizeof(ba), &ba_length), kCryptOk);
    EXPECT_EQ(to_hex(ab, ab_length), to_hex(ba, ba_length));
    // This is the check on the length; strip_zeros further down would hide a leading zero.
    EXPECT_NE(ab[0], 0) << "secret must be of minimal length";
    std::string expected =
        python("print(\"%X\" % pow(0x" + other_key_pair().public_text.substr(20) + ", 0x" +
               test_key_pair().private_text.substr(224) + ", " + kPythonPrime + "))");
    EXPECT_EQ(strip_zeros(to_hex(ab, ab_length)), expected);

    ImportedKey pub(other_key_pair().public_text);
    ASSERT_CODE(pub.rc, kCryptOk);
    EXPECT_EQ(pub.key.type, kDhKeyPublic);
    EXPECT_CODE(dh_shared_secret(&pub.key, &a.key, ab, sizeof(ab), &ab_length), kDhNotPrivate);
    EXPECT_CODE(dh_shared_secret(&a.key, &b.key, ab, 10, &ab_length), kDhBufferTooSmall);
}

TEST_F(DhKeys, ExportRoundTripsAndRefusesWhatItCannotWrite) {
    ImportedKey a(test_key_pair().private_text);
    ASSERT_CODE(a.rc, kCryptOk);
    uint8_t blob[kDhPrivateBlobLength];
    uint32_t length = 0;
    ASSERT_CODE(dh_export_key(&a.key, kDhKeyPrivate, blob, sizeof(blob), &length), kCryptOk);
    EXPECT_EQ(to_hex(blob, length), test_key_pair().private_text);
    ASSERT_CODE(dh_export_key(&a.key, kDhKeyPublic, blob, sizeof(blob), &length), kCryptOk);
    EXPECT_EQ(to_hex(blob, length), test_key_pair().public_text);
    EXPECT_CODE(dh_export_key(&a.key, kDhKeyPrivate, blob, 209, &length), kDhBufferTooSmall);
    EXPECT_CODE(dh_export_key(&a.key, 2, blob, sizeof(blob), &length), kDhInvalidType);
    ImportedKey pub(test_key_pair().public_text);
    EXPECT_CODE(dh_export_key(&pub.key, kDhKeyPrivate, blob, sizeof(blob), &length), kDhNotPrivate);
}

// Exponents wider than the blob's field: the same key as their value modulo p - 1, which can
// be shared but not written back; leading zeros beyond the field are no width at all.
TEST_F(DhKeys, WideExponentsAgreeButAreNotExported) {
    Bytes x(120);
    for (size_t i = 0; i < x.size(); ++i) x[i] = uint8_t(i * 29 + 7);
    // 22 zeros and the last 98 bytes of x give 120 bytes again. The first byte kept is 22 * 29 + 7
    // = 645, cut to 133, so exactly 98 bytes are significant and the value still fits the blob's
    // field.
    Bytes padded(22, 0);
    padded.insert(padded.end(), x.end() - 98, x.end());
    const std::string x_hex = to_hex(x);
    struct Case {
        const char* what;
        Bytes exponent;
        std::string python_exponent;
        bool exportable;
    } cases[] = {
        {"120 significant bytes", x, "0x" + x_hex, false},
        {"98 bytes behind 22 zeros", padded, "0x" + to_hex(padded), true},
    };
    ImportedKey peer(other_key_pair().public_text);
    ASSERT_EQ(peer.rc, 0u);
    for (const Case& c : cases) {
        DhKey key{};
        ASSERT_EQ(dh_key_from_exponent(c.exponent.data(), uint32_t(c.exponent.size()), &key), 0u)
            << c.what;
        uint8_t blob[kDhPrivateBlobLength];
        uint32_t length = 0;
        ASSERT_EQ(dh_export_key(&key, kDhKeyPublic, blob, sizeof(blob), &length), 0u) << c.what;
        const std::string y = to_hex(blob + 10, kDhValueLength);
        // Python gets the exponent unreduced. Powers of the generator repeat after p - 1 steps, so
        // a key that keeps the exponent modulo p - 1 has to give the same y.
        EXPECT_EQ(strip_zeros(y), python("print(\"%X\" % pow(" + kPythonGenerator + ", " +
                                         c.python_exponent + ", " + kPythonPrime + "))"))
            << c.what;
        uint8_t secret[kDhValueLength];
        uint32_t secret_length = 0;
        ASSERT_EQ(dh_shared_secret(&key, &peer.key, secret, sizeof(secret), &secret_length), 0u);
        EXPECT_EQ(strip_zeros(to_hex(secret, secret_length)),
                  python("print(\"%X\" % pow(0x" + other_key_pair().public_text.substr(20) + ", " +
                         c.python_exponent + ", " + kPythonPrime + "))"))
            << c.what;
        EXPECT_EQ(dh_export_key(&key, kDhKeyPrivate, blob, sizeof(blob), &length),
                  c.exportable ? kCryptOk : kDhInvalidKey)
            << c.what;
        dh_free_key(&key);
    }
    // The same from a private blob that carries the wide exponent.
    Bytes blob = from_hex(test_key_pair().public_text);
    // Turns the public blob into a private one: the type byte changes, then follow the length 120
    // as 78 00 00 00 and the exponent itself.
    blob[4] = uint8_t(kDhKeyPrivate);
    for (uint32_t i = 0; i < 4; ++i) blob.push_back(uint8_t(x.size() >> (8 * i)));
    blob.insert(blob.end(), x.begin(), x.end());
    DhKey wide{};
    ASSERT_EQ(dh_import_key(blob.data(), uint32_t(blob.size()), &wide), 0u);
    uint8_t out[kDhPrivateBlobLength];
    uint32_t length = 0;
    EXPECT_EQ(dh_export_key(&wide, kDhKeyPrivate, out, sizeof(out), &length), kDhInvalidKey);
    uint8_t secret[kDhValueLength];
    uint32_t secret_length = 0;
    ASSERT_EQ(dh_shared_secret(&wide, &peer.key, secret, sizeof(secret), &secret_length), 0u);
    EXPECT_EQ(strip_zeros(to_hex(secret, secret_length)),
              python("print(\"%X\" % pow(0x" + other_key_pair().public_text.substr(20) + ", 0x" +
                     x_hex + ", " + kPythonPrime + "))"));
    dh_free_key(&wide);
}

// A peer value chosen so that the shared secret with own is exactly secret: y = secret^(1/x),
// the inverse taken modulo p - 1 (x must be odd and not a multiple of (p-1)/2).
Bytes peer_for_secret(const DhKey& own, const Bytes& secret) {
    mp_int p, order, x, inverse, s, y;
    EXPECT_EQ(mp_init_multi(&p, &order, &x, &inverse, &s, &y, nullptr), MP_OKAY);
    EXPECT_EQ(mp_from_ubin(&p, dh_prime(), kDhPrimeLength), MP_OKAY);
    EXPECT_EQ(mp_sub_d(&p, 1, &order), MP_OKAY);
    EXPECT_EQ(mp_from_ubin(&x, own.x, kDhValueLength), MP_OKAY);
    // Raising y to x later gives secret^(inverse * x) = secret, as inverse * x is 1 modulo p - 1.
    // mp_invmod reports an error when no inverse exists, so an even x ends in a failed EXPECT
    // here.
    EXPECT_EQ(mp_invmod(&x, &order, &inverse), MP_OKAY);
    EXPECT_EQ(mp_from_ubin(&s, secret.data(), secret.size()), MP_OKAY);
    EXPECT_EQ(mp_exptmod(&s, &inverse, &p, &y), MP_OKAY);
    Bytes out(kDhValueLength, 0);
    size_t size = mp_ubin_size(&y), written = 0;
    // mp_to_ubin writes no leading zeros, so the value goes to the right end of the zeroed 98
    // bytes: a 97-byte y starts at index 1.
    EXPECT_EQ(mp_to_ubin(&y, out.data() + (out.size() - size), size, &written), MP_OKAY);
    mp_clear_multi(&p, &order, &x, &inverse, &s, &y, nullptr);
    return out;
}

// Secrets with leading zero bytes are written and digested without them, as the peer expects:
// through dh_shared_secret (a full room and a room of exactly the secret) and through the pad
// an unwrapped key is recovered with.
TEST_F(DhKeys, SecretsWithLeadingZeroBytesAreMinimal) {
    uint8_t exponent[kDhExponentLength];
    for (uint32_t i = 0; i < kDhExponentLength; ++i) exponent[i] = uint8_t(i * 11 + 5);
    exponent[kDhExponentLength - 1] |= 1;  // odd, so it has an inverse modulo p - 1
    DhKey own{};
    ASSERT_EQ(dh_key_from_exponent(exponent, sizeof(exponent), &own), 0u);
    for (uint32_t zeros : {0u, 1u, 2u, 33u}) {
        Bytes secret(kDhValueLength);
        // The first byte left standing is nonzero for the four counts used, 200, 207, 214 and 175,
        // so the minimal secret has exactly 98, 97, 96 and 65 bytes. The full secret begins with
        // 200 and is therefore below p.
        for (uint32_t i = 0; i < kDhValueLength; ++i) secret[i] = uint8_t(i * 7 + 200);
        std::fill(secret.begin(), secret.begin() + zeros, 0);
        const Bytes minimal(secret.begin() + zeros, secret.end());
        DhKey peer{};
        peer.type = kDhKeyPublic;
        const Bytes y = peer_for_secret(own, secret);
        std::copy(y.begin(), y.end(), peer.y);

        uint8_t out[kDhValueLength + 4];
        uint32_t length = 0;
        ASSERT_EQ(dh_shared_secret(&own, &peer, out, sizeof(out), &length), 0u) << zeros;
        EXPECT_EQ(to_hex(out, length), to_hex(minimal)) << zeros;
        Bytes exact(minimal.size());
        ASSERT_EQ(dh_shared_secret(&own, &peer, exact.data(), uint32_t(exact.size()), &length), 0u);
        EXPECT_EQ(to_hex(exact), to_hex(minimal)) << zeros;
        EXPECT_EQ(dh_shared_secret(&own, &peer, exact.data(), uint32_t(exact.size() - 1), &length),
                  kDhBufferTooSmall)
            << zeros;

        // A record as a peer sends it: the ephemeral value y and the key under MD5(minimal).
        uint8_t pad[kMd5Length];
        // Hashing the padded 98 bytes would give another pad, and the unwrapped key would no
        // longer be sixteen times 0x5A.
        md5_digest(minimal.data(), uint32_t(minimal.size()), pad);
        Bytes record = from_hex(
            "9400010303"
            "6C000000"
            "9400010001"
            "0C62000000");
        record.insert(record.end(), y.begin(), y.end());
        record.insert(record.end(), {16, 0, 0, 0});
        for (uint8_t b : pad) record.push_back(uint8_t(b ^ 0x5A));
        uint8_t key[kDhWrapMaxKey];
        // Going in, this is the room at key; coming back, the length of the unwrapped key.
        uint32_t key_length = sizeof(key);
        ASSERT_EQ(dh_unwrap_key(record.data(), uint32_t(record.size()), key, &key_length, &own), 0u)
            << zeros;
        EXPECT_EQ(to_hex(key, key_length), to_hex(Bytes(kDhWrapMaxKey, 0x5A))) << zeros;
        dh_free_key(&peer);
    }
    dh_free_key(&own);
}

// y as 98-byte hex from a Python expression over p.
std::string y_hex(const std::string& expression) {
    // 196 digits with leading zeros are the 98 bytes of the field, so 1 becomes 195 zeros and a 1,
    // and 2**784 - 1 becomes 196 times F.
    return python("p = " + kPythonPrime + "\nprint(\"%0196X\" % (" + expression + "))");
}

struct BlobCase {
    const char* what;
    std::string blob_hex;
    uint32_t expected;
};

TEST_F(DhKeys, BlobsFromOutside) {
    const std::string pub = test_key_pair().public_text;
    const std::string priv = test_key_pair().private_text;
    const std::string y = pub.substr(20);
    // at counts hex digits, twice the byte offset: 8 is byte 4, the type. The text comes by value,
    // so the original stays as it is, and the replacement has the same length as what it covers.
    auto with = [](std::string text, size_t at, const std::string& replacement) {
        return text.replace(at, replacement.size(), replacement);
    };
    const std::string head =
        "9400010001"
        "0C62000000";
    // FAFFFFFF is 0xFFFFFFFA; added to the 10 bytes before y it wraps to 4 in 32 bits and would
    // look short enough. The version is two bytes, low one first, so 9401 is 0x0194 and not 0x94.
    // The public blob marked private ends where the length of x would begin. For y the accepted
    // range is 2 to p - 2: 0 is no group element, and powers of 1 or p - 1 take one or two values
    // whatever x is.
    const BlobCase cases[] = {
        {"public key", pub, 0},
        {"private key", priv, 0},
        {"version 148 and below accepted", with(pub, 0, "0000"), 0},
        {"version 149 refused", with(pub, 0, "9500"), kDhInvalidPacket},
        {"version 0x0194 refused", with(pub, 0, "9401"), kDhInvalidPacket},
        {"byte 5 not examined", with(pub, 10, "00"), 0},
        {"section 2", with(pub, 4, "02"), kDhInvalidPacket},
        {"kind 3", with(pub, 6, "03"), kDhInvalidPacket},
        {"type 2", with(pub, 8, "02"), kDhInvalidType},
        {"shorter than a header", pub.substr(0, 10), kDhInvalidPacket},
        {"no y length", pub.substr(0, 18), kDhInvalidPacket},
        {"y runs past the end", pub.substr(0, 214), kDhInvalidPacket},
        {"y length huge", with(pub, 12, "FFFFFFFF"), kDhInvalidPacket},
        {"y length wraps", with(pub, 12, "FAFFFFFF"), kDhInvalidPacket},
        {"private without x length", with(pub, 8, "00"), kDhInvalidPacket},
        {"x runs past the end", priv.substr(0, 418), kDhInvalidPacket},
        {"x length huge", with(priv, 216, "FFFFFFFF"), kDhInvalidPacket},
        {"shorter y with its own length",
         "9400010001"
         "0C01000000"
         "05",
         0},
        {"y with leading zeros, longer than 98",
         "9400010001"
         "0C64000000"
         "0000" +
             y,
         0},
        {"y = 0", head + y_hex("0"), kDhInvalidKey},
        {"y = 1", head + y_hex("1"), kDhInvalidKey},
        {"y = 2", head + y_hex("2"), 0},
        {"y = p - 2", head + y_hex("p - 2"), 0},
        {"y = p - 1", head + y_hex("p - 1"), kDhInvalidKey},
        {"y = p", head + y_hex("p"), kDhInvalidKey},
        {"y = 2^784 - 1", head + y_hex("2**784 - 1"), kDhInvalidKey},
        {"empty y",
         "9400010001"
         "0C00000000",
         kDhInvalidKey},
    };
    for (const auto& c : cases) {
        Bytes blob = from_hex(c.blob_hex);
        // The key has no initial value here, so it is freed after a successful import and not
        // otherwise.
        DhKey key;
        uint32_t rc = dh_import_key(blob.data(), uint32_t(blob.size()), &key);
        EXPECT_EQ(rc, c.expected) << c.what;
        if (rc == 0) {
            dh_free_key(&key);
        }
    }
}

// own and recipient are the private and the public half of one pair, so what is wrapped for
// recipient opens with own; other is an unrelated key. Tests wrap through the library and damage
// copies of the result.
class DhWrap : public MemSession {
  protected:
    DhKey own{}, other{}, recipient{};
    const uint8_t body_key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    void SetUp() override {
        MemSession::SetUp();
        for (auto [text, key] : {std::pair{&test_key_pair().private_text, &own},
                                 std::pair{&other_key_pair().private_text, &other},
                                 std::pair{&test_key_pair().public_text, &recipient}}) {
            Bytes blob = from_hex(*text);
            ASSERT_CODE(dh_import_key(blob.data(), uint32_t(blob.size()), key), kCryptOk);
        }
    }
    void TearDown() override {
        dh_free_key(&own);
        dh_free_key(&other);
        dh_free_key(&recipient);
        MemSession::TearDown();
    }
    // The result has 121 + k bytes: 5 of header, a 4-byte length, the 108-byte ephemeral blob,
    // another length and the masked key.
    Bytes wrap(uint32_t k) {
        Bytes record(200);
        uint32_t length = 0;
        EXPECT_CODE(dh_wrap_key(body_key, k, record.data(), 200, &length, &recipient), kCryptOk);
        record.resize(length);
        return record;
    }
    uint32_t unwrap(const Bytes& record, uint8_t* out, uint32_t* k, const DhKey* key) {
        // An exact-size copy, so any read past the record is caught.
        Bytes exact(record.begin(), record.end());
        // data() of an empty vector may be null; a real address with length zero makes the empty
        // case a test of the length check.
        static const uint8_t kNothing = 0;
        return dh_unwrap_key(exact.empty() ? &kNothing : exact.data(), uint32_t(exact.size()), out,
                             k, key);
    }
};

TEST_F(DhWrap, RoundTripAndWrongKey) {
    Bytes record = wrap(16);
    ASSERT_EQ(record.size(), 137u);
    EXPECT_EQ(to_hex(record.data(), 13),
              "9400010303"
              "6C000000"
              "94000100");
    uint8_t out[16];
    // k is the room before the call and the key's length after it, so it is set again for the next
    // call.
    uint32_t k = 16;
    ASSERT_EQ(unwrap(record, out, &k, &own), 0u);
    EXPECT_EQ(k, 16u);
    EXPECT_EQ(to_hex(out, 16), to_hex(body_key, 16));
    k = 16;
    // The record holds nothing to check a key against: another private key gives another pad and
    // wrong bytes, with a result of 0. In a container the digest finds that out.
    ASSERT_EQ(unwrap(record, out, &k, &other), 0u);
    EXPECT_NE(to_hex(out, 16), to_hex(body_key, 16));
    k = 16;
    EXPECT_CODE(unwrap(record, out, &k, &recipient), kDhNotPrivate);

    Bytes short_record = wrap(5);
    ASSERT_EQ(short_record.size(), 126u);
    k = 16;
    ASSERT_EQ(unwrap(short_record, out, &k, &own), 0u);
    EXPECT_EQ(k, 5u);
    EXPECT_EQ(to_hex(out, 5), to_hex(body_key, 5));

    uint8_t record_room[136];
    uint32_t length = 0;
    EXPECT_CODE(dh_wrap_key(body_key, 16, record_room, 136, &length, &recipient),
                kDhBufferTooSmall);
    EXPECT_CODE(dh_wrap_key(body_key, 17, record_room, 136, &length, &recipient), kDhBadArgument);
}

TEST_F(DhWrap, RecordsFromOutsideAreReadWithinTheirLength) {
    const Bytes good = wrap(16);
    auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes r = good;
        for (uint8_t b : bytes) r[at++] = b;
        return r;
    };
    Bytes long_k = good;
    // K is at 9 + 108 = 117. The byte appended next makes the record consistent for 17 key bytes,
    // so what fails is the caller's room of 16.
    long_k[117] = 17;
    long_k.push_back(0);
    // E, the length of the ephemeral blob, is at 5, the blob at 9, K at 117 and the key at 121. E
    // = 125 ends at 134 and leaves 3 of the 137 bytes, too few for the 4 of K. Offset 12 is the
    // blob's kind byte.
    struct Case {
        const char* what;
        Bytes record;
        uint32_t expected;
    } cases[] = {
        {"empty", {}, kDhInvalidPacket},
        {"12 bytes", Bytes(good.begin(), good.begin() + 12), kDhInvalidPacket},
        {"13 bytes", Bytes(good.begin(), good.begin() + 13), kDhInvalidPacket},
        {"version 149", patched(0, {149}), kDhInvalidPacket},
        {"kind 0", patched(3, {0}), kDhInvalidPacket},
        {"constant not examined", patched(4, {99}), 0},
        {"E past the end", patched(5, {125}), kDhInvalidPacket},
        {"E huge", patched(5, {0xFF, 0xFF, 0xFF, 0xFF}), kDhInvalidPacket},
        {"K past the end", patched(117, {17}), kDhInvalidPacket},
        {"K huge", patched(117, {0xFF, 0xFF, 0xFF, 0xFF}), kDhInvalidPacket},
        {"K above what the caller takes", long_k, kDhBufferTooSmall},
        {"ephemeral key damaged", patched(12, {2}), kDhInvalidPacket},
        {"ephemeral y = 1",
         [&] {
             Bytes r = good;
             // y fills 19 to 116, behind the blob's first 10 bytes, high byte first, so setting
             // the last one makes the value 1.
             std::fill(r.begin() + 19, r.begin() + 117, 0);
             r[116] = 1;
             return r;
         }(),
         kDhInvalidKey},
        {"truncated by one", Bytes(good.begin(), good.end() - 1), kDhInvalidPacket},
    };
    for (const auto& c : cases) {
        uint8_t out[16];
        uint32_t k = 16;
        EXPECT_EQ(unwrap(c.record, out, &k, &own), c.expected) << c.what;
    }
}

}  // namespace
