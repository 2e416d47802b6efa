/*
 * Makes and hands out the key texts for the two suites. Until the first successful rotate the
 * generation is 0 and both getters return null; after that each picks a buffer by suite name,
 * ignoring letter case. The pointers lead into the object's own buffers, so a later rotate changes
 * the text behind them.
 */
#include "keys.h"

#include "crypto/wipe.h"
#include "platform/memory.h"
#include "platform/strings.h"
#include "protocol/transfer.h"

bool service_suite_supported(const char* suite) {
    return suite &&
           (plat_stricmp(suite, kSuiteQvCrypt2) == 0 || plat_stricmp(suite, kSuiteQvCrypt3) == 0);
}

void ServiceKeys::wipe() {
    crypt_wipe(public_, sizeof public_);
    crypt_wipe(private_, sizeof private_);
    crypt_wipe(key_string_, sizeof key_string_);
}

// The new set is built in local buffers first, so a failure in either step leaves the old keys and
// the generation as they were.
uint32_t ServiceKeys::rotate() {
    char public_text[kPublicKeyTextLength + 1] = {};
    char private_text[kPrivateKeyTextLength + 1] = {};
    char key_string[kKeyStringLength + 1] = {};
    uint32_t rc = crypt_make_key_pair(public_text, private_text);
    if (rc == 0) {
        rc = crypt_make_key_string(key_string, nullptr, nullptr);
    }
    if (rc == 0) {
        wipe();
        plat_mem_copy(public_, public_text, kPublicKeyTextLength);
        plat_mem_copy(private_, private_text, kPrivateKeyTextLength);
        plat_mem_copy(key_string_, key_string, kKeyStringLength);
        ++generation_;
    }
    // Runs on failure too, so no secret text stays on the stack; the public text needs no wiping.
    crypt_wipe(private_text, sizeof private_text);
    crypt_wipe(key_string, sizeof key_string);
    return rc;
}

const char* ServiceKeys::public_text(const char* suite) const {
    if (!suite || generation_ == 0) {
        return nullptr;
    }
    if (plat_stricmp(suite, kSuiteQvCrypt3) == 0) {
        return public_;
    }
    // Under the shared-key suite both sides hold the same key string.
    return plat_stricmp(suite, kSuiteQvCrypt2) == 0 ? key_string_ : nullptr;
}

const char* ServiceKeys::private_text(const char* suite) const {
    if (!suite || generation_ == 0) {
        return nullptr;
    }
    if (plat_stricmp(suite, kSuiteQvCrypt3) == 0) {
        return private_;
    }
    return plat_stricmp(suite, kSuiteQvCrypt2) == 0 ? key_string_ : nullptr;
}
