// Helpers shared by the cipher library's tests: hex, running an outside program, and keys made
// once per process (a key pair costs an exponentiation).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "crypto/crypt.h"
#include "crypto/crypto_errors.h"
#include "support/codes.h"
#include "support/command.h"
#include "support/mem_session.h"

using Bytes = std::vector<uint8_t>;

// The bytes as upper-case hexadecimal.
inline std::string to_hex(const uint8_t* data, size_t length) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}
inline std::string to_hex(const Bytes& b) {
    return to_hex(b.data(), b.size());
}

// Pairs of hexadecimal digits as bytes; an odd last digit is ignored. Throws
// std::invalid_argument for a pair that starts with no digit.
inline Bytes from_hex(const std::string& text) {
    Bytes out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Standard output of a shell command, trailing white space removed; fails the test when the
// command cannot run or exits non-zero.
inline std::string run_command(const std::string& command) {
    int status = -1;
    std::string out = run_command(command, &status);
    EXPECT_EQ(status, 0) << command;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

// run_command of python3 -c with the program (no single quote in it).
inline std::string python(const std::string& program) {
    return run_command("python3 -c '" + program + "'");
}

struct KeyPairTexts {
    std::string public_text;
    std::string private_text;
};

// A fresh key pair; needs the memory layer started, and one that cannot be made fails the test
// with empty texts.
inline KeyPairTexts make_key_pair() {
    char pub[kPublicKeyTextLength + 1] = {};
    char priv[kPrivateKeyTextLength + 1] = {};
    EXPECT_CODE(crypt_make_key_pair(pub, priv), kCryptOk);
    return {pub, priv};
}
// Two different pairs, each made on first use and kept for the process.
inline const KeyPairTexts& test_key_pair() {
    static const KeyPairTexts pair = make_key_pair();
    return pair;
}
inline const KeyPairTexts& other_key_pair() {
    static const KeyPairTexts pair = make_key_pair();
    return pair;
}

// A fresh key string; one that cannot be made fails the test with an empty text.
inline std::string make_key_string() {
    char text[kKeyStringLength + 1] = {};
    EXPECT_CODE(crypt_make_key_string(text, nullptr, nullptr), kCryptOk);
    return text;
}

// The results of one crypt_encipher/crypt_decipher call, released with plat_free.
struct CryptResult {
    uint32_t rc = 0;
    Bytes data;
    bool out_cleared = false;  // out null and length 0 after the call
};

// One call each, whose output must be set: a call that leaves the garbage it was given in out
// is a crash here, not a quiet pass.
inline CryptResult encipher(const char* suite, const std::string& key, const Bytes& plain) {
    CryptResult r;
    uint8_t* out = reinterpret_cast<uint8_t*>(&r);  // garbage the call must overwrite
    uint32_t length = 12345;
    r.rc = crypt_encipher(suite, key.c_str(), plain.data(), uint32_t(plain.size()), &out, &length);
    r.out_cleared = out == nullptr && length == 0;
    if (out != nullptr) {
        r.data.assign(out, out + length);
        plat_free(out);
    }
    return r;
}

inline CryptResult decipher(const char* suite, const std::string& key, const Bytes& container) {
    CryptResult r;
    uint8_t* out = reinterpret_cast<uint8_t*>(&r);
    uint32_t length = 12345;
    r.rc = crypt_decipher(suite, key.c_str(), container.data(), uint32_t(container.size()), &out,
                          &length);
    r.out_cleared = out == nullptr && length == 0;
    if (out != nullptr) {
        EXPECT_EQ(out[length], 0) << "deciphered body is not followed by a zero byte";
        r.data.assign(out, out + length);
        plat_free(out);
    }
    return r;
}
