// Key strings of the shared-key suite: layout, the master-key check value and short texts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "crypto/crypto_errors.h"
#include "crypto/support/crypto_support.h"
#include "support/codes.h"
#include "wom_settings.h"

namespace {

const uint8_t kKey[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                          0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
// The Python program below spells out this tag as 87, 111, 109, 127 and also repeats kKey, so a
// change to either must be made there too.
const uint8_t kTag[4] = {'W', 'o', 'm', 0x7F};

std::string formatted(const uint8_t* tag) {
    char text[kKeyStringLength + 1] = {};
    EXPECT_CODE(crypt_format_key_string(kKey, tag, text), kCryptOk);
    return text;
}

// The service computes the check value on its own; Python's MD5 plays that part here.
TEST(KeyString, CheckValueMatchesAnIndependentComputation) {
    // The string has 50 digits: version 01, 32 of key, 8 of tag and 8 of check value. The last are
    // the first four bytes of the MD5 over master key, key, tag and master key again.
    std::string expected =
        python(std::string("import hashlib\n"
                           "m = bytes.fromhex(\"") +
               WOM_QVCRYPT2_MASTER_KEY_HEX +
               "\")\n"
               "k = bytes.fromhex(\"00112233445566778899AABBCCDDEEFF\")\n"
               "t = bytes([87, 111, 109, 127])\n"
               "print(\"01\" + (k + t + hashlib.md5(m + k + t + m).digest()[:4]).hex().upper())");
    EXPECT_EQ(formatted(kTag), expected);
}

TEST(KeyString, MadeStringsCheckAndYieldTheirKey) {
    char text[kKeyStringLength + 1] = {};
    char copy[kKeyStringLength + 1] = {};
    ASSERT_CODE(crypt_make_key_string(text, copy, kTag), kCryptOk);
    EXPECT_EQ(std::string(text), std::string(copy));
    EXPECT_EQ(std::string(text, 2), "01");
    EXPECT_EQ(std::string(text + 34, 8), to_hex(kTag, 4));
    uint8_t key[16];
    ASSERT_CODE(crypt_check_key_string(text, key), kCryptOk);
    EXPECT_EQ(to_hex(key, 16), std::string(text + 2, 32));

    char untagged[kKeyStringLength + 1] = {};
    ASSERT_CODE(crypt_make_key_string(untagged, nullptr, nullptr), kCryptOk);
    EXPECT_EQ(std::string(untagged + 34, 8), "00000000");
    EXPECT_CODE(crypt_check_key_string(untagged, key), kCryptOk);
    EXPECT_NE(std::string(untagged + 2, 32), std::string(text + 2, 32));
}

TEST(KeyString, EveryCheckedPositionMattersAndTheVersionDoesNot) {
    for (const uint8_t* tag : {kTag, static_cast<const uint8_t*>(nullptr)}) {
        const std::string good = formatted(tag);
        for (size_t pos = 0; pos < kKeyStringLength; ++pos) {
            std::string bad = good;
            // Another digit with another value: '0' <-> '5'-style swap, never a case change.
            bad[pos] = good[pos] == '7' ? 'C' : '7';
            uint8_t key[16] = {};
            uint32_t rc = crypt_check_key_string(bad.c_str(), key);
            if (pos < 2) {
                EXPECT_EQ(rc, 0u) << "position " << pos;
                EXPECT_EQ(to_hex(key, 16), to_hex(kKey, 16));
            } else {
                EXPECT_CODE(rc, kCryptBadArgument) << "position " << pos;
            }
        }
    }
}

TEST(KeyString, CaseOfLetterDigitsDoesNotMatter) {
    std::string lower = formatted(kTag);
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    uint8_t key[16];
    EXPECT_CODE(crypt_check_key_string(lower.c_str(), key), kCryptOk);
    EXPECT_EQ(to_hex(key, 16), to_hex(kKey, 16));
}

// A short text is read no further than its terminator (the buffer is exactly that long, so
// the address sanitizer sees any read past it).
TEST(KeyString, ShortTextIsRefusedWithoutReadingPastIt) {
    const std::string good = formatted(kTag);
    for (size_t length : {0u, 1u, 2u, 33u, 49u}) {
        auto buffer = std::make_unique<char[]>(length + 1);
        std::memcpy(buffer.get(), good.data(), length);
        buffer[length] = '\0';
        uint8_t key[16];
        EXPECT_CODE(crypt_check_key_string(buffer.get(), key), kCryptBadArgument) << length;
    }
    uint8_t key[16];
    EXPECT_CODE(crypt_check_key_string(nullptr, key), kCryptBadArgument);
    EXPECT_CODE(crypt_check_key_string(good.c_str(), nullptr), kCryptBadArgument);
}

}  // namespace
