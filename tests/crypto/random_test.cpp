// The random source: argument codes, that stirring cannot decide the output, that output does
// not repeat across processes or threads, and what its callers do when the system fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "crypto/crypt.h"
#include "crypto/crypto_errors.h"
#include "crypto/md5.h"
#include "crypto/support/crypto_support.h"
#include "platform/os/random.h"
#include "support/codes.h"

namespace {

std::string draw_hex(uint32_t count) {
    Bytes out(count);
    EXPECT_CODE(rand_bytes(out.data(), count), kCryptOk);
    return to_hex(out);
}

TEST(RandomSource, NullAndZeroAreRefused) {
    uint8_t byte = 0xAB;
    EXPECT_CODE(rand_bytes(nullptr, 16), kRandBadArgument);
    EXPECT_CODE(rand_bytes(&byte, 0), kRandBadArgument);
    EXPECT_EQ(byte, 0xAB);
    EXPECT_CODE(rand_stir(nullptr, 5), kRandBadArgument);
    EXPECT_CODE(rand_stir(&byte, 0), kRandBadArgument);
    EXPECT_CODE(rand_stir(reinterpret_cast<const uint8_t*>("abcde"), 5), kCryptOk);
}

// A peer's "rnd=" value is stirred in; the same value twice must not reproduce a draw.
TEST(RandomSource, SameStirTwiceGivesDifferentDraws) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>("abcde");
    ASSERT_CODE(rand_stir(data, 5), kCryptOk);
    std::string first = draw_hex(16);
    ASSERT_CODE(rand_stir(data, 5), kCryptOk);
    std::string second = draw_hex(16);
    EXPECT_NE(first, second);
    // A pool replaced by the stir would make the draw MD5(MD5(data)), known to the sender.
    uint8_t inner[16], outer[16];
    md5_digest(data, 5, inner);
    md5_digest(inner, 16, outer);
    EXPECT_NE(first, to_hex(outer, 16));
    EXPECT_NE(second, to_hex(outer, 16));
}

TEST(RandomSource, LongDrawsDoNotRepeatThemselves) {
    Bytes out(64);
    ASSERT_CODE(rand_bytes(out.data(), 64), kCryptOk);
    std::set<std::string> pieces;
    for (int i = 0; i < 4; ++i) pieces.insert(to_hex(out.data() + 16 * i, 16));
    EXPECT_EQ(pieces.size(), 4u);
}

// One draw printed by a freshly started process of its own.
std::string child_draw() {
    int status = -1;
    std::string out = run_program(WOM_CRYPTO_ONE_DRAW_EXE, "", &status);
    EXPECT_EQ(status, 0) << out;
    size_t at = out.find("DRAW:");
    EXPECT_NE(at, std::string::npos) << out;
    return at == std::string::npos ? std::string() : out.substr(at + 5, 32);
}

TEST(RandomSource, TwoFreshProcessesDrawDifferentBytes) {
    std::string a = child_draw();
    std::string b = child_draw();
    ASSERT_EQ(a.size(), 32u);
    ASSERT_EQ(b.size(), 32u);
    EXPECT_NE(a, b);
}

// The service draws from several threads; no two draws may come out equal.
TEST(RandomSource, ConcurrentDrawsAreAllDistinct) {
    constexpr int kThreads = 4, kDraws = 2000;
    std::vector<std::vector<std::string>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&seen, t] {
            for (int i = 0; i < kDraws; ++i) {
                Bytes out(16);
                // The draws only load the generator from another thread; the test checks the draws
                // of its own.
                if (i % 7 == 0)
                    (void)rand_stir(reinterpret_cast<const uint8_t*>("rnd"), 3);
                (void)rand_bytes(out.data(), 16);
                seen[t].push_back(to_hex(out));
            }
        });
    }
    for (auto& th : threads) th.join();
    std::set<std::string> all;
    for (auto& v : seen) all.insert(v.begin(), v.end());
    EXPECT_EQ(all.size(), size_t(kThreads * kDraws));
}

#ifdef WOM_TEST_HOOKS
class RandomFailure : public MemSession {
  protected:
    void TearDown() override {
        os_test_fail_random(false);
        MemSession::TearDown();
    }
};

TEST_F(RandomFailure, OutputIsZeroedAndTheCodeReachesEveryCaller) {
    std::string key_string = make_key_string();
    const KeyPairTexts& pair = test_key_pair();
    os_test_fail_random(true);

    Bytes out(40, 0xCC);
    EXPECT_CODE(rand_bytes(out.data(), 40), kRandSystemFailure);
    EXPECT_EQ(out, Bytes(40, 0));

    char text[kKeyStringLength + 1] = {};
    EXPECT_CODE(crypt_make_key_string(text, nullptr, nullptr), kRandSystemFailure);

    char pub[kPublicKeyTextLength], priv[kPrivateKeyTextLength];
    EXPECT_CODE(crypt_make_key_pair(pub, priv), kCryptKeyAgreementFailed);

    Bytes body(17, 'x');
    for (auto [suite, key] :
         {std::pair{"qv-crypt-2", key_string}, std::pair{"qv-crypt-3", pair.public_text}}) {
        CryptResult r = encipher(suite, key, body);
        EXPECT_CODE(r.rc, kRandSystemFailure) << suite;
        EXPECT_TRUE(r.out_cleared) << suite;
    }
}
#endif

}  // namespace
