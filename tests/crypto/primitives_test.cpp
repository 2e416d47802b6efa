// Known answers for the two primitives we carry ourselves, and the OFB stream built on TEA.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "crypto/md5.h"
#include "crypto/support/crypto_support.h"
#include "crypto/tea.h"

namespace {

// to_hex writes capital letters, so the expected digests are in capitals as well and are compared
// as text.
std::string md5_hex(const void* data, size_t length) {
    uint8_t digest[kMd5Length];
    md5_digest(data, uint32_t(length), digest);
    return to_hex(digest, sizeof(digest));
}

struct Md5Vector {
    const char* input;
    const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
const Md5Vector kRfc1321[] = {
    {"", "D41D8CD98F00B204E9800998ECF8427E"},
    {"a", "0CC175B9C0F1B6A831C399E269772661"},
    {"abc", "900150983CD24FB0D6963F7D28E17F72"},
    {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "D174AB98D277D9F5A5611C2C9F419D9F"},
    {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "0",
     "57EDF4A22BE3C955AC49DA2E2107B67A"},
};

TEST(Md5, Rfc1321Suite) {
    for (const auto& v : kRfc1321) {
        EXPECT_EQ(md5_hex(v.input, std::strlen(v.input)), v.digest) << '"' << v.input << '"';
    }
}

TEST(Md5, PiecewiseFeedingGivesTheSameDigest) {
    const char* text = kRfc1321[6].input;
    const uint32_t n = uint32_t(std::strlen(text));
    // The text has 80 characters, so it crosses the 64-byte block at a different point for
    // different piece sizes. The last piece is cut to what remains: pieces of 30 are fed as 30, 30
    // and 20, and a piece of 80 is a single call.
    for (uint32_t piece = 1; piece <= n; ++piece) {
        Md5Context ctx;
        md5_init(&ctx);
        for (uint32_t at = 0; at < n; at += piece) {
            md5_update(&ctx, text + at, at + piece <= n ? piece : n - at);
        }
        uint8_t digest[kMd5Length];
        md5_final(&ctx, digest);
        EXPECT_EQ(to_hex(digest, 16), kRfc1321[6].digest) << "pieces of " << piece;
    }
}

// Lengths around the 56- and 64-byte padding boundaries, checked against Python's hashlib.
TEST(Md5, PaddingBoundariesAgreeWithAnotherImplementation) {
    // MD5 appends one marker byte and an 8-byte length. 55 bytes of data just fill a block that
    // way, while 56 need another; the range up to 139 meets this edge again at 119 and 120.
    std::string expected = python(
        "import hashlib\n"
        "for n in list(range(0, 140)) + [1000, 65537]:\n"
        "    print(hashlib.md5(bytes((i * 7 + 3) & 255 for i in range(n))).hexdigest().upper())");
    std::string ours;
    for (uint32_t n : [] {
             std::vector<uint32_t> lengths;
             for (uint32_t i = 0; i < 140; ++i) lengths.push_back(i);
             lengths.push_back(1000);
             lengths.push_back(65537);
             return lengths;
         }()) {
        // For n = 0 the vector is empty and data() may be null, so md5_digest has to cope with
        // that when the length is 0. The fill must stay the same formula as in the Python program.
        Bytes data(n);
        for (uint32_t i = 0; i < n; ++i) data[i] = uint8_t(i * 7 + 3);
        // The separator goes between digests and not after the last, so that the whole text can be
        // compared with Python's answer at once.
        if (!ours.empty())
            ours += '\n';
        ours += md5_hex(data.data(), n);
    }
    EXPECT_EQ(ours, expected);
}

// The digest of a prefix whose length is hidden must be the digest of that prefix, for every
// length a room allows, around both padding boundaries and at the room's end; the bytes beyond
// the length must not count.
TEST(Md5, HiddenLengthDigestIsThePrefixsDigest) {
    for (uint32_t room : {0u, 1u, 55u, 56u, 64u, 98u, 183u}) {
        Bytes data(room + 1, 0xEE);  // one byte past the room, never to be read
        for (uint32_t i = 0; i < room; ++i) data[i] = uint8_t(i * 13 + 1);
        for (uint32_t length = 0; length <= room; ++length) {
            uint8_t digest[kMd5Length];
            md5_digest_hidden_length(data.data(), room, length, digest);
            ASSERT_EQ(to_hex(digest, kMd5Length), md5_hex(data.data(), length))
                << "room " << room << ", length " << length;
        }
    }
}

uint32_t word_le(const uint8_t* p) {
    // Each byte is widened before the shift; left as a promoted int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void put_le(uint32_t v, uint8_t* p) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

struct TeaVector {
    uint32_t key[4];
    uint32_t plain[2];
    uint32_t cipher[2];
};

// Published TEA vectors, as 32-bit words.
const TeaVector kTeaVectors[] = {
    {{0, 0, 0, 0}, {0, 0}, {0x41ea3a0a, 0x94baa940}},
    {{0, 0, 0, 0}, {0x01020304, 0x05060708}, {0x6a2f9cf3, 0xfccf3c55}},
    {{0x01234567, 0x12345678, 0x23456789, 0x3456789a}, {0, 0}, {0x34e943b0, 0x900f5dcb}},
    {{0x01234567, 0x12345678, 0x23456789, 0x3456789a},
     {0x01020304, 0x05060708},
     {0x773dc179, 0x878a81c0}},
};

TEST(Tea, PublishedVectors) {
    for (const auto& v : kTeaVectors) {
        uint8_t key[16], block[8];
        // The vectors are given as words but the cipher takes bytes, and its byte order is
        // little-endian: key word 0x01234567 goes in as 67 45 23 01. The block is enciphered in
        // place, so the result is read back from the same buffer.
        for (int i = 0; i < 4; ++i) put_le(v.key[i], key + 4 * i);
        put_le(v.plain[0], block);
        put_le(v.plain[1], block + 4);
        tea_encipher_block(key, block);
        EXPECT_EQ(word_le(block), v.cipher[0]) << std::hex << v.key[0] << " " << v.plain[0];
        EXPECT_EQ(word_le(block + 4), v.cipher[1]) << std::hex << v.key[0] << " " << v.plain[0];
    }
}

class TeaOfb : public ::testing::Test {
  protected:
    uint8_t key[16];
    uint8_t iv[16];
    void SetUp() override {
        // The two halves of the iv differ (01 to 71, then 81 to F1), so a stream built from the
        // wrong half would show.
        for (int i = 0; i < 16; ++i) {
            key[i] = uint8_t(0xA0 + i);
            iv[i] = uint8_t(0x10 * i + 1);
        }
    }
};

// Output block j is the input XOR the (j+1)-th encipherment of iv bytes 0-7.
TEST_F(TeaOfb, KeyStreamIsRepeatedEncipherment) {
    // A zero input leaves the bare key stream in the output. 21 bytes are two full blocks and five
    // bytes of a third, so the inner loop stops early in the last round.
    Bytes zeros(21, 0), stream(21);
    tea_ofb(key, iv, zeros.data(), 21, stream.data());
    uint8_t reg[8];
    std::memcpy(reg, iv, 8);
    for (int block = 0; block < 3; ++block) {
        // reg is never reloaded from the iv: each encipherment works on the previous one's result,
        // which is the feedback of OFB.
        tea_encipher_block(key, reg);
        for (int i = 0; i < 8 && block * 8 + i < 21; ++i) {
            EXPECT_EQ(stream[block * 8 + i], reg[i]) << "byte " << block * 8 + i;
        }
    }
}

TEST_F(TeaOfb, SameCallDeciphersInPlaceAndIgnoresIvTail) {
    Bytes plain(1000);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 31);
    Bytes work = plain;
    tea_ofb(key, iv, work.data(), uint32_t(work.size()), work.data());
    // Without this check a function that changed nothing would pass the round trip.
    EXPECT_NE(work, plain);
    uint8_t other_tail[16];
    std::memcpy(other_tail, iv, 8);
    // Only the first eight bytes match the original iv. That the text still comes back shows that
    // bytes 8 to 15 have no influence.
    std::memset(other_tail + 8, 0xEE, 8);
    tea_ofb(key, other_tail, work.data(), uint32_t(work.size()), work.data());
    EXPECT_EQ(work, plain);
}

TEST_F(TeaOfb, PartialLastBlockIsAPrefixOfTheFullStream) {
    Bytes input(24, 0x5A), full(24), part(13);
    tea_ofb(key, iv, input.data(), 24, full.data());
    // 13 bytes are one block and five bytes of the next. The comparison covers those 13, so it
    // shows that a short length doesn't change what comes before the cut.
    tea_ofb(key, iv, input.data(), 13, part.data());
    EXPECT_TRUE(std::equal(part.begin(), part.end(), full.begin()));
}

}  // namespace
