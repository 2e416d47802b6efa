// Allocation failures inside the entry points: the caller gets the code and no block, and
// nothing is left allocated.
#include <gtest/gtest.h>

#include "crypto/crypto_errors.h"
#include "crypto/support/crypto_support.h"
#include "support/codes.h"

#ifdef WOM_TEST_HOOKS
namespace {

class AllocationFailure : public MemSession {};

TEST_F(AllocationFailure, EncipherAndDecipher) {
    const std::string key_string = make_key_string();
    const KeyPairTexts& pair = test_key_pair();
    const Bytes plain(300, 'p');
    for (auto [suite, seal_key, open_key] :
         {std::tuple{"qv-crypt-2", key_string, key_string},
          std::tuple{"qv-crypt-3", pair.public_text, pair.private_text}}) {
        const Bytes container = encipher(suite, seal_key, plain).data;
        ASSERT_FALSE(container.empty());
        for (bool every_after : {false, true}) {
            int32_t live = plat_test_live_blocks();
            plat_test_fail_allocation(1, every_after);
            CryptResult e = encipher(suite, seal_key, plain);
            plat_test_clear_allocation_failure();
            EXPECT_CODE(e.rc, kCryptNoMemory) << suite;
            EXPECT_TRUE(e.out_cleared) << suite;

            plat_test_fail_allocation(1, every_after);
            CryptResult d = decipher(suite, open_key, container);
            plat_test_clear_allocation_failure();
            EXPECT_CODE(d.rc, kCryptNoMemory) << suite;
            EXPECT_TRUE(d.out_cleared) << suite;
            EXPECT_EQ(plat_test_live_blocks(), live) << suite;
        }
    }
}

// Each allocation point of key making in turn; the outputs stay the pre-filled zero digits.
TEST_F(AllocationFailure, KeyPair) {
    for (uint32_t n = 1; n <= 2; ++n) {
        char pub[kPublicKeyTextLength], priv[kPrivateKeyTextLength];
        int32_t live = plat_test_live_blocks();
        plat_test_fail_allocation(n, false);
        EXPECT_CODE(crypt_make_key_pair(pub, priv), kCryptNoMemory) << n;
        plat_test_clear_allocation_failure();
        EXPECT_EQ(plat_test_live_blocks(), live) << n;
        EXPECT_EQ(std::string(pub, sizeof(pub)), std::string(sizeof(pub), '0'));
        EXPECT_EQ(std::string(priv, sizeof(priv)), std::string(sizeof(priv), '0'));
    }
    plat_test_reset_allocation_count();
    char pub[kPublicKeyTextLength], priv[kPrivateKeyTextLength];
    EXPECT_CODE(crypt_make_key_pair(pub, priv), kCryptOk);
    EXPECT_EQ(plat_test_allocation_count(), 2u) << "a new allocation point needs a case above";
}

// A stopped memory layer refuses every block; the entry point reports it as memory exhausted.
TEST_F(AllocationFailure, FailureWithoutTheMemoryLayer) {
    const std::string key_string = make_key_string();
    // Stopped and restarted around the case; the fixture started it, so neither call is out of
    // turn.
    (void)plat_mem_shutdown();
    CryptResult e = encipher("qv-crypt-2", key_string, Bytes(5, 'x'));
    (void)plat_mem_init();
    EXPECT_CODE(e.rc, kCryptNoMemory);
    EXPECT_TRUE(e.out_cleared);
}

}  // namespace
#endif
