/*
 * Keeps one generation of the service's keys from making to wiping. make() draws a fresh set,
 * private_halves() joins its secret texts for sealing, and from_texts() rebuilds the set from the
 * stored texts. public_text() and private_text() then choose the text for a suite, and the
 * destructor wipes the buffers.
 */
#include "keys.h"

#include "crypto/wipe.h"
#include "platform/format.h"
#include "platform/strings.h"
#include "protocol/transfer.h"
#include "store.h"

bool service_suite_supported(const char* suite) {
    return suite &&
           (plat_stricmp(suite, kSuiteQvCrypt2) == 0 || plat_stricmp(suite, kSuiteQvCrypt3) == 0);
}

void ServiceKeys::wipe() {
    // sizeof sees the member arrays themselves, so the spare byte after each text is wiped too.
    crypt_wipe(public_, sizeof public_);
    crypt_wipe(private_, sizeof private_);
    crypt_wipe(key_string_, sizeof key_string_);
}

std::unique_ptr<ServiceKeys> ServiceKeys::make(uint64_t generation, std::string* error) {
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<ServiceKeys> keys(new ServiceKeys());
    keys->generation_ = generation;
    keys->made_ = store_timestamp();
    uint32_t rc = crypt_make_key_pair(keys->public_, keys->private_);
    if (rc == 0) {
        // Runs only once the key pair is made, so rc keeps the first failure.
        rc = crypt_make_key_string(keys->key_string_, nullptr, nullptr);
    }
    if (rc != 0) {
        char code[16];
        plat_format(code, sizeof code, "0x%08x", rc);
        *error = std::string("cannot make the service keys: code ") + code;
        return nullptr;  // wiped as it goes
    }
    return keys;
}

std::unique_ptr<ServiceKeys> ServiceKeys::from_texts(uint64_t generation, std::string made,
                                                     const std::string& public_text,
                                                     const std::string& private_halves,
                                                     std::string* error) {
    // With both lengths exact, the private text can be split by position alone.
    if (public_text.size() != kPublicKeyTextLength ||
        private_halves.size() != kPrivateKeyTextLength + kKeyStringLength) {
        *error = "the key set of generation " + std::to_string(generation) + " is malformed";
        return nullptr;
    }
    std::unique_ptr<ServiceKeys> keys(new ServiceKeys());
    keys->generation_ = generation;
    keys->made_ = std::move(made);
    // copy() writes no terminator; the buffers start zeroed and have one char to spare, which ends
    // each text.
    public_text.copy(keys->public_, kPublicKeyTextLength);
    private_halves.copy(keys->private_, kPrivateKeyTextLength);
    private_halves.copy(keys->key_string_, kKeyStringLength, kPrivateKeyTextLength);
    return keys;
}

std::string ServiceKeys::private_halves() const {
    // Built in one block, so no copy of it is left behind unwiped.
    std::string halves;
    halves.reserve(kPrivateKeyTextLength + kKeyStringLength);
    // from_texts() cuts at kPrivateKeyTextLength, so the private key has to come first.
    halves.append(private_, kPrivateKeyTextLength);
    halves.append(key_string_, kKeyStringLength);
    return halves;
}

// The pointer leads into this object and is good only while it lives.
const char* ServiceKeys::public_text(const char* suite) const {
    if (!suite) {
        return nullptr;
    }
    if (plat_stricmp(suite, kSuiteQvCrypt3) == 0) {
        return public_;
    }
    // Under the shared-key suite both sides hold the same key string.
    return plat_stricmp(suite, kSuiteQvCrypt2) == 0 ? key_string_ : nullptr;
}

const char* ServiceKeys::private_text(const char* suite) const {
    if (!suite) {
        return nullptr;
    }
    if (plat_stricmp(suite, kSuiteQvCrypt3) == 0) {
        return private_;
    }
    return plat_stricmp(suite, kSuiteQvCrypt2) == 0 ? key_string_ : nullptr;
}
