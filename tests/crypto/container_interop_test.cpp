// Containers against a second implementation written from the layout alone (Python: its own
// TEA, hashlib's MD5, pow for the key agreement). The service links this same library, so a
// round trip through it cannot catch a layout mistake both ends would share; this can.
#include <gtest/gtest.h>

#include <string>

#include "crypto/support/crypto_support.h"
#include "support/codes.h"
#include "wom_settings.h"

namespace {

// No single quotes in here: the program travels inside one on the shell's command line.
const char kPeer[] = R"(
import sys, hashlib
M = 0xFFFFFFFF
def le32(b, at): return int.from_bytes(b[at:at + 4], "little")
def tea(k, b):
    k0, k1, k2, k3 = (le32(k, i) for i in (0, 4, 8, 12))
    y, z, s = le32(b, 0), le32(b, 4), 0
    for _ in range(32):
        s = (s + 0x9E3779B9) & M
        y = (y + ((((z << 4) + k0) & M) ^ ((z + s) & M) ^ (((z >> 5) + k1) & M))) & M
        z = (z + ((((y << 4) + k2) & M) ^ ((y + s) & M) ^ (((y >> 5) + k3) & M))) & M
    return y.to_bytes(4, "little") + z.to_bytes(4, "little")
# A published vector first, so a wrong peer cannot agree with a wrong library.
assert tea(bytes(16), bytes(8)).hex() == "0a3aea4140a9ba94"
def ofb(k, iv, data):
    r, out = iv[:8], bytearray()
    for i, c in enumerate(data):
        if i % 8 == 0: r = tea(k, r)
        out.append(c ^ r[i % 8])
    return bytes(out)
def md5(*parts): return hashlib.md5(b"".join(parts)).digest()
def header(w, n): return ("%s%04x%04x%04x%04x%04x%08x%04x" % ("XQVC", 36, 1, 0, w, 16, n, 16)).encode()
def minimal(v): return v.to_bytes((v.bit_length() + 7) // 8, "big")
def blob_value(blob, at):
    n = le32(blob, at)
    return int.from_bytes(blob[at + 4:at + 4 + n], "big"), at + 4 + n
def key_blob(y): return bytes([0x94, 0, 1, 0, 1, 12]) + (98).to_bytes(4, "little") + y.to_bytes(98, "big")
op = sys.argv[1]
master, p, g = bytes.fromhex(sys.argv[2]), int(sys.argv[3], 16), int(sys.argv[4])
rest = sys.argv[5:]
if op == "open2":
    string_key, c = bytes.fromhex(rest[0][2:34]), bytes.fromhex(rest[1])
    n = int(c[24:32], 16)
    assert c[:36] == header(16, n) and len(c) == n + 84
    body = c[68:68 + n]
    assert md5(body) == c[68 + n:]
    print(ofb(ofb(master, string_key, c[36:52]), c[52:68], body).hex().upper())
elif op == "seal2":
    string_key, message_key, iv, plain = bytes.fromhex(rest[0][2:34]), *map(bytes.fromhex, rest[1:])
    body = ofb(message_key, iv, plain)
    print((header(16, len(plain)) + ofb(master, string_key, message_key) + iv + body + md5(body)).hex())
elif op == "open3":
    priv, c = bytes.fromhex(rest[0]), bytes.fromhex(rest[1])
    _, at = blob_value(priv, 6)
    x, _ = blob_value(priv, at)
    w, n = int(c[16:20], 16), int(c[24:32], 16)
    assert c[:36] == header(w, n) and len(c) == n + w + 68
    rec = c[36:36 + w]
    assert rec[:5] == bytes([0x94, 0, 1, 3, 3])
    e = le32(rec, 5)
    eph = rec[9:9 + e]
    assert eph[:5] == bytes([0x94, 0, 1, 0, 1])
    y, _ = blob_value(eph, 6)
    k = le32(rec, 9 + e)
    assert k == 16 and w == 13 + e + k
    pad = md5(minimal(pow(y, x, p)))
    body_key = bytes(a ^ b for a, b in zip(rec[13 + e:13 + e + k], pad))
    iv, body = c[36 + w:52 + w], c[52 + w:52 + w + n]
    plain = ofb(body_key, iv, body)
    assert md5(body_key, plain, body, body_key) == c[52 + w + n:]
    print(plain.hex().upper())
elif op == "seal3":
    pub, ex, body_key, iv, plain = map(bytes.fromhex, rest[:5])
    short_secret = rest[5] == "short"
    y, _ = blob_value(pub, 6)
    x = int.from_bytes(ex, "big")
    # Walk to an ephemeral key whose secret has a zero top byte when asked: only a minimal
    # encoding of the secret gives the right pad then.
    while short_secret and (pow(y, x, p).bit_length() + 7) // 8 != 97: x += 1
    secret = minimal(pow(y, x, p))
    pad = md5(secret)
    eph = key_blob(pow(g, x, p))
    rec = bytes([0x94, 0, 1, 3, 3]) + len(eph).to_bytes(4, "little") + eph + (16).to_bytes(4, "little") + bytes(a ^ b for a, b in zip(body_key, pad))
    body = ofb(body_key, iv, plain)
    print(len(secret), (header(len(rec), len(plain)) + rec + iv + body + md5(body_key, plain, body, body_key)).hex())
)";

// The program sits inside single quotes while op and args are pasted in bare, so the shell splits
// them at spaces: args may hold hex, digits and plain words, nothing the shell would interpret.
// The peer finds op in argv[1], the master key in argv[2], the prime as hex in argv[3], the
// generator as decimal in argv[4], and reads args from argv[5] on.
std::string peer(const std::string& op, const std::string& args) {
    return run_command("python3 -c '" + std::string(kPeer) + "' " + op + " " +
                       WOM_QVCRYPT2_MASTER_KEY_HEX + " " + WOM_DH_PRIME_HEX + " " +
                       std::to_string(WOM_DH_GENERATOR) + " " + args);
}

// Fixed bytes, so a failure repeats: index 0 gives 3, index 1 gives 32, and index 9 gives 264, cut
// to 8. Since 29 is odd, a value comes back after 256 bytes and no sooner, so swapped or shifted
// blocks show up.
Bytes pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 29 + 3);
    return b;
}

class ContainerInterop : public MemSession {};

// Lengths: one partial block, the 17-byte text case, block-aligned, and several blocks.
const size_t kBodyLengths[] = {1, 17, 64, 301};

TEST_F(ContainerInterop, PeerOpensWhatTheLibrarySeals) {
    // The peer takes characters 2 to 33 of this text as the 16 key bytes and ignores the rest.
    const std::string key_string = make_key_string();
    const KeyPairTexts& pair = test_key_pair();
    for (size_t n : kBodyLengths) {
        const Bytes plain = pattern(n);
        CryptResult shared = encipher("qv-crypt-2", key_string, plain);
        ASSERT_CODE(shared.rc, kCryptOk) << n;
        // A failed assert in the peer ends it before its print, so a wrong header, size or digest
        // shows up here as text that does not match. The peer prints upper-case hex to compare
        // equal with to_hex.
        EXPECT_EQ(peer("open2", key_string + " " + to_hex(shared.data)), to_hex(plain)) << n;
        CryptResult pub = encipher("qv-crypt-3", pair.public_text, plain);
        ASSERT_CODE(pub.rc, kCryptOk) << n;
        // The peer skips y in the private blob, takes x, and raises the record's ephemeral value
        // to it; MD5 of that secret unmasks the body key.
        EXPECT_EQ(peer("open3", pair.private_text + " " + to_hex(pub.data)), to_hex(plain)) << n;
    }
}

TEST_F(ContainerInterop, LibraryOpensWhatThePeerSeals) {
    const std::string key_string = make_key_string();
    const KeyPairTexts& pair = test_key_pair();
    const std::string message_key = "00112233445566778899AABBCCDDEEFF";
    const std::string iv = "F0E1D2C3B4A5968778695A4B3C2D1E0F";
    // 192 hex digits make a 96-byte exponent. With "short" the peer counts up from here until the
    // secret loses its top byte, which happens about once in 256 tries.
    const std::string exponent(192, '7');
    for (size_t n : kBodyLengths) {
        const Bytes plain = pattern(n);
        Bytes shared = from_hex(
            peer("seal2", key_string + " " + message_key + " " + iv + " " + to_hex(plain)));
        // Header 36, wrapped key 16, iv 16 and digest 16 make the 84. Checking the size first
        // stops the test on a peer that printed nothing useful.
        ASSERT_EQ(shared.size(), n + 84);
        CryptResult opened = decipher("qv-crypt-2", key_string, shared);
        EXPECT_CODE(opened.rc, kCryptOk) << n;
        EXPECT_EQ(to_hex(opened.data), to_hex(plain)) << n;

        // "any" takes the exponent as it stands; "short" forces a 97-byte secret. A library that
        // hashed the secret padded to 98 bytes would usually pass with the first and fail with the
        // second.
        for (const char* secret : {"any", "short"}) {
            std::string out = peer("seal3", pair.public_text + " " + exponent + " " + message_key +
                                                " " + iv + " " + to_hex(plain) + " " + secret);
            // seal3 prints the secret's length, a space and the container in hex.
            size_t space = out.find(' ');
            ASSERT_NE(space, std::string::npos) << out;
            if (std::string(secret) == "short") {
                ASSERT_EQ(out.substr(0, space), "97") << "no secret with a zero top byte";
            }
            Bytes pub = from_hex(out.substr(space + 1));
            // The record takes 5 + 4 + 108 + 4 + 16 = 137 bytes, where 108 is the ephemeral blob
            // of 6 + 4 + 98. With header, iv and digest that is 36 + 137 + 16 + 16 = 205.
            ASSERT_EQ(pub.size(), n + 205);
            CryptResult r = decipher("qv-crypt-3", pair.private_text, pub);
            EXPECT_CODE(r.rc, kCryptOk) << n << " " << secret;
            EXPECT_EQ(to_hex(r.data), to_hex(plain)) << n << " " << secret;
        }
    }
}

}  // namespace
