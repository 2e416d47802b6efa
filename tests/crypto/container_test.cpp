// XQVC containers through crypt_encipher/crypt_decipher: round trips, exact layouts, tampering,
// header fields and containers that lie about their length.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "crypto/container.h"
#include "crypto/crypto_errors.h"
#include "crypto/dh.h"
#include "crypto/md5.h"
#include "crypto/support/crypto_support.h"
#include "crypto/tea.h"
#include "support/codes.h"

namespace {

// HeaderFields compares suites by address, so the case table has to name these two arrays and not
// a literal with the same text. The helpers of the fixture compare the text itself.
const char kShared[] = "qv-crypt-2";
const char kPublic[] = "qv-crypt-3";

Bytes itsy() {
    const char text[] = "itsy bitsy witsy";
    return Bytes(text, text + sizeof(text));  // 17 bytes with the zero
}

// The low byte of i * 131 repeats after 256 bytes; the xor with i >> 8 makes the next stretch
// different, so that index 0 gives 0 and index 256 gives 1. Swapped stretches of a long body would
// otherwise compare equal.
Bytes pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t((i * 131) ^ (i >> 8));
    return b;
}

class Containers : public MemSession {
  protected:
    std::string key_string;
    void SetUp() override {
        MemSession::SetUp();
        key_string = make_key_string();
    }
    // Key for enciphering and deciphering under a suite.
    std::string seal_key(const char* suite) const {
        return suite == std::string(kShared) ? key_string : test_key_pair().public_text;
    }
    std::string open_key(const char* suite) const {
        return suite == std::string(kShared) ? key_string : test_key_pair().private_text;
    }
    Bytes seal(const char* suite, const Bytes& plain) {
        CryptResult r = encipher(suite, seal_key(suite), plain);
        EXPECT_CODE(r.rc, kCryptOk) << suite;
        return r.data;
    }
    CryptResult open(const char* suite, const Bytes& container) {
        // The fresh copy is sized from the range, so spare room left in the caller's vector cannot
        // hide a read past the container's end from a memory checker.
        return decipher(suite, open_key(suite), Bytes(container.begin(), container.end()));
    }
};

TEST_F(Containers, RoundTripsOfBothSuites) {
    for (const char* suite : {kShared, kPublic}) {
        for (size_t n : {size_t(1), size_t(17), size_t(4096), size_t(1) << 20}) {
            Bytes plain = pattern(n);
            Bytes container = seal(suite, plain);
            size_t overhead = suite == std::string(kShared) ? 84 : 205;
            EXPECT_EQ(container.size(), n + overhead) << suite << " " << n;
            CryptResult r = open(suite, container);
            EXPECT_CODE(r.rc, kCryptOk) << suite << " " << n;
            EXPECT_TRUE(r.data == plain) << suite << " " << n;
        }
    }
}

TEST_F(Containers, ItsyBitsyLayout) {
    Bytes shared = seal(kShared, itsy());
    ASSERT_EQ(shared.size(), 101u);
    // The header is text: after the four letters come hex fields of four digits, eight for the
    // body length. 0024 is its own length of 36, the first 0010 the 16 bytes of wrapped key,
    // 00000011 the 17 body bytes.
    EXPECT_EQ(std::string(shared.begin(), shared.begin() + 36),
              "XQVC"
              "0024"
              "0001"
              "0000"
              "0010"
              "0010"
              "00000011"
              "0010");
    // The digest covers exactly the enciphered body.
    uint8_t digest[16];
    // The body starts at 36 + 16 + 16 = 68 and ends at 85, where the digest begins.
    md5_digest(shared.data() + 68, 17, digest);
    EXPECT_EQ(to_hex(shared.data() + 85, 16), to_hex(digest, 16));
    EXPECT_EQ(open(kShared, shared).data, itsy());

    Bytes pub = seal(kPublic, itsy());
    ASSERT_EQ(pub.size(), 222u);
    EXPECT_EQ(std::string(pub.begin(), pub.begin() + 36),
              "XQVC"
              "0024"
              "0001"
              "0000"
              "0089"
              "0010"
              "00000011"
              "0010");
    EXPECT_EQ(open(kPublic, pub).data, itsy());

    // The public-key room is 208 bytes beyond the body: 225 here, and no less.
    Bytes room(225);
    uint32_t length = 0;
    Bytes plain = itsy();
    // The room asked for is 36 + 140 + 16 + 17 + 16 = 225, counting 140 bytes for the record,
    // while the record made here has 137; hence a length of 222. The room is judged by the upper
    // bound, so the next call refuses 224 although 222 would fit.
    EXPECT_CODE(container_seal_public(test_key_pair().public_text.c_str(), plain.data(), 17,
                                      room.data(), 225, &length),
                kCryptOk);
    EXPECT_EQ(length, 222u);
    EXPECT_CODE(container_seal_public(test_key_pair().public_text.c_str(), plain.data(), 17,
                                      room.data(), 224, &length),
                kCryptBadArgument);
    EXPECT_CODE(
        container_seal_shared(key_string.c_str(), plain.data(), 17, room.data(), 100, &length),
        kCryptBadArgument);
}

TEST_F(Containers, FreshKeysEveryTime) {
    Bytes a = seal(kShared, itsy()), b = seal(kShared, itsy());
    // Bytes 36 to 67 hold the wrapped message key and the iv; a difference in either one satisfies
    // the check. For the public suite the range runs from the record at 36 through the iv, ending
    // at 189.
    EXPECT_NE(Bytes(a.begin() + 36, a.begin() + 68), Bytes(b.begin() + 36, b.begin() + 68));
    Bytes c = seal(kPublic, itsy()), d = seal(kPublic, itsy());
    EXPECT_NE(Bytes(c.begin() + 36, c.begin() + 189), Bytes(d.begin() + 36, d.begin() + 189));
}

TEST_F(Containers, SuiteNames) {
    Bytes plain = itsy();
    CryptResult upper = encipher("QV-CRYPT-2", key_string, plain);
    ASSERT_CODE(upper.rc, kCryptOk);
    EXPECT_EQ(upper.data.size(), 101u);
    EXPECT_EQ(decipher("Qv-Crypt-2", key_string, upper.data).data, plain);
    // The match covers the whole name, so a trailing space is enough to be refused. The empty and
    // the null name get the same code as an unknown one, not kCryptBadArgument.
    for (const char* suite :
         {"qv-crypt-1", "qv-crypt-4", "", "qv-crypt-2 ", static_cast<const char*>(nullptr)}) {
        CryptResult e = encipher(suite, key_string, plain);
        EXPECT_CODE(e.rc, kCryptUnsupportedSuite) << (suite ? suite : "(null)");
        EXPECT_TRUE(e.out_cleared);
        CryptResult d = decipher(suite, key_string, upper.data);
        EXPECT_CODE(d.rc, kCryptUnsupportedSuite) << (suite ? suite : "(null)");
        EXPECT_TRUE(d.out_cleared);
    }
}

TEST_F(Containers, ArgumentsAndEmptyBodies) {
    Bytes plain = itsy();
    // out and length start with values a failed call has to replace: the checks after the first
    // call see a null pointer and zero.
    uint8_t* out = plain.data();
    uint32_t length = 7;
    EXPECT_CODE(crypt_encipher(kShared, key_string.c_str(), plain.data(), 0, &out, &length),
                kCryptBadArgument);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_CODE(crypt_encipher(kShared, nullptr, plain.data(), 17, &out, &length),
                kCryptBadArgument);
    EXPECT_CODE(crypt_encipher(kShared, key_string.c_str(), nullptr, 17, &out, &length),
                kCryptBadArgument);
    EXPECT_CODE(crypt_encipher(kShared, key_string.c_str(), plain.data(), 17, nullptr, &length),
                kCryptBadArgument);
    EXPECT_CODE(crypt_encipher(kShared, key_string.c_str(), plain.data(), 17, &out, nullptr),
                kCryptBadArgument);
    Bytes container = seal(kShared, plain);
    EXPECT_CODE(crypt_decipher(kShared, key_string.c_str(), container.data(), 0, &out, &length),
                kCryptBadArgument);
    EXPECT_CODE(crypt_decipher(kShared, nullptr, container.data(), 101, &out, &length),
                kCryptBadArgument);
    EXPECT_CODE(crypt_decipher(kShared, key_string.c_str(), nullptr, 101, &out, &length),
                kCryptBadArgument);
    // A key string that fails its check.
    std::string bad = key_string;
    // Swapping the digit for a different one keeps the text's length. Position 45 lies past
    // characters 2 to 33, which hold the key, so the key digits stay as they were.
    bad[45] = bad[45] == '1' ? '2' : '1';
    EXPECT_CODE(encipher(kShared, bad, plain).rc, kCryptBadArgument);
    EXPECT_CODE(decipher(kShared, bad, container).rc, kCryptBadArgument);
}

TEST_F(Containers, ShortKeyTextsAreRefused) {
    Bytes plain = itsy();
    Bytes pub_container = seal(kPublic, plain);
    const std::string& pub = test_key_pair().public_text;
    const std::string& priv = test_key_pair().private_text;
    EXPECT_CODE(encipher(kShared, key_string.substr(0, 49), plain).rc, kCryptBadArgument);
    EXPECT_CODE(encipher(kPublic, pub.substr(0, 215), plain).rc, kCryptBadArgument);
    EXPECT_CODE(encipher(kPublic, "", plain).rc, kCryptBadArgument);
    EXPECT_CODE(decipher(kPublic, priv.substr(0, 419), pub_container).rc, kCryptBadArgument);
    EXPECT_CODE(decipher(kPublic, priv.substr(0, 216), pub_container).rc, kCryptBadArgument);
    // Unusable key blobs of the right length are key-agreement failures.
    EXPECT_CODE(encipher(kPublic, std::string(216, '0'), plain).rc, kCryptKeyAgreementFailed);
    // 216 + 204 digits give the 420 of a private text, but the type byte still says public, so the
    // length check passes and the key agreement fails.
    EXPECT_CODE(decipher(kPublic, pub + std::string(204, '0'), pub_container).rc,
                kCryptKeyAgreementFailed);
}

TEST_F(Containers, TamperingWithASharedKeyContainer) {
    const Bytes plain = itsy();
    const Bytes good = seal(kShared, plain);
    // Every body byte and every digest byte: refused before anything is written.
    for (size_t at = 68; at < good.size(); ++at) {
        Bytes bad = good;
        bad[at] ^= 0x01;
        CryptResult r = open(kShared, bad);
        // The shared suite's digest is taken over the enciphered body, so it can be checked before
        // deciphering, and a flipped bit in either one breaks the match.
        EXPECT_CODE(r.rc, kCryptMalformed) << "byte " << at;
        EXPECT_TRUE(r.out_cleared);
        Bytes out(17, 0xEE);
        uint32_t n = 0;
        // The inner call writes to a buffer of the test's own; the 0xEE filling shows whether a
        // byte was stored before the refusal.
        EXPECT_CODE(container_open_shared(key_string.c_str(), bad.data(), uint32_t(bad.size()),
                                          out.data(), 17, &n),
                    kCryptMalformed);
        EXPECT_EQ(out, Bytes(17, 0xEE)) << "output written for byte " << at;
    }
    // The wrapped message key is outside the digest: wrong bytes, no error.
    for (size_t at : {size_t(36), size_t(51)}) {
        Bytes bad = good;
        // 36 and 51 are the first and the last byte of the wrapped key. Unwrapping gives a
        // different message key, and the digest over the enciphered body still matches.
        bad[at] ^= 0x80;
        CryptResult r = open(kShared, bad);
        EXPECT_CODE(r.rc, kCryptOk);
        EXPECT_EQ(r.data.size(), 17u);
        EXPECT_NE(r.data, plain);
    }
    // Another valid key string deciphers to other bytes, also without an error.
    CryptResult r = decipher(kShared, make_key_string(), good);
    EXPECT_CODE(r.rc, kCryptOk);
    EXPECT_NE(r.data, plain);
}

TEST_F(Containers, TamperingWithAPublicKeyContainer) {
    const Bytes plain = itsy();
    const Bytes good = seal(kPublic, plain);
    ASSERT_CODE(open(kPublic, good).rc, kCryptOk);
    // Offsets are from the start of the container: the record begins at 36, its ephemeral blob 9
    // bytes later, its masked key 121 bytes in, the iv at 173, the body at 189 and the digest at
    // 206.
    struct Case {
        const char* what;
        size_t at;
        uint32_t expected;
    } cases[] = {
        {"wrapped key byte", 36 + 121 + 3, kCryptMalformed},
        {"ephemeral public value", 36 + 9 + 60, kCryptMalformed},
        {"ephemeral blob kind", 36 + 9 + 3, kCryptKeyAgreementFailed},
        {"record kind", 36 + 3, kCryptKeyAgreementFailed},
        {"iv", 36 + 137, kCryptMalformed},
        {"first body byte", 189, kCryptMalformed},
        {"last body byte", 205, kCryptMalformed},
        {"digest byte", 215, kCryptMalformed},
    };
    for (const auto& c : cases) {
        Bytes bad = good;
        // One flipped bit turns record kind 3 into 7 and blob kind 1 into 5, which the unwrapping
        // refuses. A changed key, y or iv passes it and deciphers to wrong bytes; the digest
        // covers key and plain text too, so it fails there.
        bad[c.at] ^= 0x04;
        CryptResult r = open(kPublic, bad);
        EXPECT_CODE(r.rc, c.expected) << c.what;
        EXPECT_TRUE(r.out_cleared) << c.what;
    }
    CryptResult wrong = decipher(kPublic, other_key_pair().private_text, good);
    EXPECT_CODE(wrong.rc, kCryptMalformed);
    EXPECT_TRUE(wrong.out_cleared);
    // A public key where the private one belongs cannot unwrap anything.
    EXPECT_CODE(decipher(kPublic, test_key_pair().public_text + std::string(204, '0'), good).rc,
                kCryptKeyAgreementFailed);
}

// One header field replaced by another text; the expected codes of crypt_decipher and of the
// header check alone (on a container long enough for any W).
struct FieldCase {
    const char* what;
    const char* suite;
    size_t at;
    const char* text;
    uint32_t decipher_rc;
    uint32_t locate_rc;
};

// 008c is 140: with 3 spare bytes such a record fits exactly, 36 + 140 + 16 + 17 + 16 = 225, but
// the real container has 222. Body length 12 in hex means 18, one byte more than 101 or 222 allow,
// yet inside 225. With hex 10, or 16, the digest is looked for one byte early and does not match.
// Number parsing stops at the first character that is no hex digit, so 24x0 still reads as 0x24.
const FieldCase kFieldCases[] = {
    {"magic lower case", kShared, 0, "xqvc", kCryptBadArgument, kCryptBadArgument},
    {"magic", kPublic, 0, "XQVD", kCryptBadArgument, kCryptBadArgument},
    {"header length 0025", kShared, 4, "0025", kCryptMalformed, kCryptMalformed},
    {"header length 0023", kPublic, 4, "0023", kCryptMalformed, kCryptMalformed},
    {"header length, digits end early", kShared, 4, "24x0", kCryptOk, kCryptOk},
    {"version 0002", kShared, 8, "0002", kCryptMalformed, kCryptMalformed},
    {"version 0000", kPublic, 8, "0000", kCryptMalformed, kCryptMalformed},
    {"reserved anything", kShared, 12, "beef", kCryptOk, kCryptOk},
    {"shared W 0011", kShared, 16, "0011", kCryptMalformed, kCryptMalformed},
    {"shared W 000f", kShared, 16, "000f", kCryptMalformed, kCryptMalformed},
    {"public W 008d", kPublic, 16, "008d", kCryptMalformed, kCryptMalformed},
    {"public W 008c", kPublic, 16, "008c", kCryptMalformed, kCryptOk},
    {"public W ffff", kPublic, 16, "ffff", kCryptMalformed, kCryptMalformed},
    {"iv length 0011", kShared, 20, "0011", kCryptMalformed, kCryptMalformed},
    {"iv length 0008", kPublic, 20, "0008", kCryptMalformed, kCryptMalformed},
    {"body length 0", kShared, 24, "00000000", kCryptBadArgument, kCryptBadArgument},
    {"body length 0", kPublic, 24, "00000000", kCryptBadArgument, kCryptBadArgument},
    {"body length past the end", kShared, 24, "00000012", kCryptMalformed, kCryptMalformed},
    {"body length past the end", kPublic, 24, "00000012", kCryptMalformed, kCryptOk},
    {"body length huge", kShared, 24, "ffffffff", kCryptMalformed, kCryptMalformed},
    {"body length smaller", kShared, 24, "00000010", kCryptMalformed, kCryptOk},
    {"digest length 0000", kShared, 32, "0000", kCryptMalformed, kCryptMalformed},
    {"digest length 0014", kPublic, 32, "0014", kCryptMalformed, kCryptMalformed},
};

TEST_F(Containers, HeaderFields) {
    const Bytes shared = seal(kShared, itsy());
    const Bytes pub = seal(kPublic, itsy());
    for (const auto& c : kFieldCases) {
        Bytes container = c.suite == kShared ? shared : pub;
        std::memcpy(container.data() + c.at, c.text, std::strlen(c.text));
        CryptResult r = open(c.suite, container);
        EXPECT_CODE(r.rc, c.decipher_rc) << c.what;
        EXPECT_EQ(r.out_cleared, r.rc != 0) << c.what;
        if (r.rc == 0) {
            EXPECT_EQ(r.data, itsy()) << c.what;
        }
        // The header check alone; a public-key container gets room for a 140-byte record.
        Bytes padded = container;
        padded.resize(container.size() + (c.suite == kPublic ? 3 : 0));
        ContainerHeader header;
        EXPECT_CODE(container_locate(padded.data(), uint32_t(padded.size()), UINT32_MAX,
                                     c.suite == kPublic, &header),
                    c.locate_rc)
            << c.what;
    }
}

TEST_F(Containers, BodyLengthOfTheHeader) {
    const Bytes shared = seal(kShared, itsy());
    EXPECT_EQ(container_body_length(shared.data(), uint32_t(shared.size())), 17u);
    Bytes upper = shared;
    std::memcpy(upper.data() + 24, "0000ABCD", 8);
    // The header's figure is returned without comparing it with the container's size, and
    // upper-case digits are read as well.
    EXPECT_EQ(container_body_length(upper.data(), uint32_t(upper.size())), 0xABCDu);
    Bytes bad = shared;
    bad[0] = 'Y';
    // Zero stands for no usable header; it cannot be mistaken for a real body, as opening refuses
    // a body length of zero.
    EXPECT_EQ(container_body_length(bad.data(), uint32_t(bad.size())), 0u);
    EXPECT_EQ(container_body_length(shared.data(), 35), 0u);
}

// Every prefix of a container, in a buffer of exactly that size: never opened, never read past.
TEST_F(Containers, TruncatedContainers) {
    for (const char* suite : {kShared, kPublic}) {
        const Bytes good = seal(suite, itsy());
        for (size_t n = 0; n < good.size(); ++n) {
            CryptResult r = open(suite, Bytes(good.begin(), good.begin() + n));
            // Below four bytes the magic cannot be there, which counts as a bad argument; from
            // four on the magic is right and the rest is missing or too short.
            uint32_t expected = n < 4 ? kCryptBadArgument : kCryptMalformed;
            EXPECT_CODE(r.rc, expected) << suite << " length " << n;
            EXPECT_TRUE(r.out_cleared);
        }
    }
}

#ifdef WOM_TEST_HOOKS
// A forged length must not make the library allocate before it knows the data is there.
TEST_F(Containers, ForgedBodyLengthAllocatesNothing) {
    for (const char* suite : {kShared, kPublic}) {
        Bytes container = seal(suite, itsy());
        // 0xfffffff0 + 84 wraps to 68 in 32 bits, which is less than the container's 101 bytes, so
        // a check on a 32-bit sum would pass it. 00010000 does not wrap and is just more than the
        // data holds.
        for (const char* length : {"7fffffff", "ffffffff", "fffffff0", "00010000"}) {
            std::memcpy(container.data() + 24, length, 8);
            plat_test_reset_allocation_count();
            CryptResult r = open(suite, container);
            EXPECT_EQ(plat_test_allocation_count(), 0u) << suite << " " << length;
            EXPECT_CODE(r.rc, kCryptMalformed) << suite << " " << length;
        }
    }
}
#endif

// Public-key containers put together by hand around records the library would not make.
class HandMadeContainers : public Containers {
  protected:
    // Builds a public-key container whose wrapped key is k bytes long and whose iv and digest stay
    // zero. W becomes 121 + k, at most 138 for the lengths used, so the header check still accepts
    // it and the refusal comes from the key length.
    Bytes container_with_key_length(uint32_t k) {
        DhKey recipient{};
        Bytes blob = from_hex(test_key_pair().public_text);
        EXPECT_CODE(dh_import_key(blob.data(), uint32_t(blob.size()), &recipient), kCryptOk);
        uint8_t key[17] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7};
        Bytes record(160);
        uint32_t w = 0;
        // dh_wrap_key refuses more than 16 bytes, so a 17-byte key is wrapped as 16 and the record
        // is altered afterwards.
        uint32_t wrap_k = k > 16 ? 16 : k;
        EXPECT_CODE(dh_wrap_key(key, wrap_k, record.data(), 160, &w, &recipient), kCryptOk);
        dh_free_key(&recipient);
        if (k > 16) {  // announce one more key byte than a pad can cover
            // K sits behind 9 bytes and the 108-byte ephemeral blob, low byte first; the added key
            // byte comes from the zero-filled room.
            record[9 + 108] = uint8_t(k);
            w += k - 16;
        }
        record.resize(w);
        const Bytes plain = itsy();
        Bytes c(36 + w + 16 + plain.size() + 16);
        container_write_header(c.data(), w, uint32_t(plain.size()));
        std::memcpy(c.data() + 36, record.data(), w);
        tea_ofb(key, c.data() + 36 + w, plain.data(), uint32_t(plain.size()), c.data() + 52 + w);
        return c;
    }
};

TEST_F(HandMadeContainers, WrappedKeyOfTheWrongLength) {
    EXPECT_CODE(open(kPublic, container_with_key_length(15)).rc, kCryptShortKey);
    EXPECT_CODE(open(kPublic, container_with_key_length(1)).rc, kCryptShortKey);
    EXPECT_CODE(open(kPublic, container_with_key_length(17)).rc, kCryptKeyAgreementFailed);
    // With a full key the unwrapping succeeds and the zero digest is reached, so the codes above
    // are due to the key's length and not to the hand-made layout.
    CryptResult ok_key = open(kPublic, container_with_key_length(16));
    EXPECT_CODE(ok_key.rc, kCryptMalformed) << "digest left empty on purpose";
}

}  // namespace
