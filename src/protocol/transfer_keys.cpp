#include "crypto/crypt.h"
#include "platform/memory.h"
#include "platform/strings.h"
#include "protocol/protocol_errors.h"
#include "protocol/transfer.h"

namespace {

// Nulling the pointer allows a record to be cleared again or refilled without freeing the same
// text twice.
void free_string(char** s) {
    plat_free(*s);
    *s = nullptr;
}

// length does not count the terminator; the extra byte is added here, and the fill makes the text
// terminated from the start.
char* zeroed_text(uint32_t length) {
    auto text = static_cast<char*>(plat_alloc(length + 1));
    if (text) {
        plat_mem_fill(text, 0, length + 1);
    }
    return text;
}

uint32_t make_shared_key(char* public_text, char* private_text) {
    // The shared-key suite announces the same key it deciphers with.
    return crypt_make_key_string(private_text, public_text, nullptr);
}

uint32_t make_key_pair(char* public_text, char* private_text) {
    return crypt_make_key_pair(public_text, private_text);
}

struct SuiteKeys {
    const char* suite;
    // Both lengths are in characters without the terminator, and they bound what make may write
    // into its buffers.
    uint32_t public_length;
    uint32_t private_length;
    // Gets two zeroed buffers and returns kCryptOk or a code that svc_make_own_keys hands on to
    // its caller.
    uint32_t (*make)(char* public_text, char* private_text);
};

// qv-crypt-1 and every unlisted name are refused.
constexpr SuiteKeys kSuiteKeys[] = {
    {kSuiteQvCrypt2, kKeyStringLength, kKeyStringLength, make_shared_key},
    {kSuiteQvCrypt3, kPublicKeyTextLength, kPrivateKeyTextLength, make_key_pair},
};

// Both copies or neither, so a record never holds half a pair.
bool copy_pair(const char* a, const char* b, char** a_out, char** b_out) {
    // Both copies are tried before either is checked, so one failure test covers both and the
    // outputs stay untouched on failure.
    char* a_copy = plat_strdup(a);
    char* b_copy = plat_strdup(b);
    if (!a_copy || !b_copy) {
        plat_free(a_copy);
        plat_free(b_copy);
        return false;
    }
    *a_out = a_copy;
    *b_out = b_copy;
    return true;
}

}  // namespace

uint32_t svc_make_own_keys(TransferInfo* info) {
    if (!info) {
        return kSvcBadArgument;
    }
    if (info->own_private_key) {
        return kSvcOk;
    }
    if (!info->accept_encryption) {
        return kSvcBadArgument;
    }
    const SuiteKeys* keys = nullptr;
    for (const SuiteKeys& row : kSuiteKeys) {
        if (plat_stricmp(info->accept_encryption, row.suite) == 0) {
            keys = &row;
        }
    }
    if (!keys) {
        return kCryptUnsupportedSuite;
    }
    char* public_text = zeroed_text(keys->public_length);
    char* private_text = zeroed_text(keys->private_length);
    if (!public_text || !private_text) {
        plat_free(public_text);
        plat_free_secret(private_text);
        return kSvcNoMemory;
    }
    uint32_t result = keys->make(public_text, private_text);
    if (result != kCryptOk) {
        // Half-made key texts must not be announced or kept.
        plat_free_secret(public_text);
        plat_free_secret(private_text);
        return result;
    }
    plat_free_secret(info->own_public_key);
    info->own_public_key = public_text;
    info->own_private_key = private_text;
    return kSvcOk;
}

uint32_t svc_inherit_keys(const TransferInfo* kept, TransferInfo* fresh) {
    if (!kept || !fresh) {
        return kSvcBadArgument;
    }
    if (kept->encryption && kept->service_key && !fresh->service_key) {
        char* suite = nullptr;
        char* key = nullptr;
        if (!copy_pair(kept->encryption, kept->service_key, &suite, &key)) {
            return kSvcNoMemory;
        }
        free_string(&fresh->encryption);
        fresh->encryption = suite;
        fresh->service_key = key;
    }
    if (kept->accept_encryption && kept->own_public_key && kept->own_private_key &&
        !fresh->accept_encryption && !fresh->own_public_key && !fresh->own_private_key) {
        char* suite = plat_strdup(kept->accept_encryption);
        char* public_text = plat_strdup(kept->own_public_key);
        char* private_text = plat_strdup(kept->own_private_key);
        if (!suite || !public_text || !private_text) {
            plat_free(suite);
            plat_free(public_text);
            plat_free_secret(private_text);
            return kSvcNoMemory;
        }
        fresh->accept_encryption = suite;
        fresh->own_public_key = public_text;
        fresh->own_private_key = private_text;
    }
    return kSvcOk;
}

uint32_t svc_keep_keys(TransferInfo* kept, const TransferInfo* source) {
    if (!kept || !source) {
        return kSvcBadArgument;
    }
    // The clear comes before the copying, so source must be a different record from kept.
    svc_transfer_clear(kept);
    char* TransferInfo::*const kKept[] = {
        &TransferInfo::encryption,        &TransferInfo::service_key,
        &TransferInfo::accept_encryption, &TransferInfo::own_public_key,
        &TransferInfo::own_private_key,
    };
    uint32_t result = kSvcOk;
    for (char* TransferInfo::*member : kKept) {
        if (source->*member) {
            kept->*member = plat_strdup(source->*member);
            // Copying goes on after a failure, so kept may end up with only some of the strings.
            // svc_inherit_keys tests for complete groups and therefore passes no partial one on.
            if (!(kept->*member)) {
                result = kSvcNoMemory;
            }
        }
    }
    return result;
}

uint32_t svc_transfer_clear(TransferInfo* info) {
    if (!info) {
        return kSvcOk;
    }
    char* TransferInfo::*const kAll[] = {
        &TransferInfo::protocol,
        &TransferInfo::protocol_version,
        &TransferInfo::compression,
        &TransferInfo::compression_check_type,
        &TransferInfo::compression_check,
        &TransferInfo::compression_accept,
        &TransferInfo::encryption,
        &TransferInfo::service_key,
        &TransferInfo::encryption_check_type,
        &TransferInfo::encryption_check,
        &TransferInfo::accept_encryption,
        &TransferInfo::own_public_key,
        &TransferInfo::own_private_key,
        &TransferInfo::status,
    };
    // Our private key must not stay in the heap; with the shared-key suite both own texts are
    // the key itself.
    plat_free_secret(info->own_private_key);
    info->own_private_key = nullptr;
    plat_free_secret(info->own_public_key);
    info->own_public_key = nullptr;
    for (char* TransferInfo::*member : kAll) {
        free_string(&(info->*member));
    }
    return kSvcOk;
}

uint32_t svc_adopt_service_key(TransferInfo* info, const char* suite, const char* key) {
    // Copying first keeps the old pair intact on failure, and also allows suite or key to point
    // into this same record.
    char* suite_copy = plat_strdup(suite);
    char* key_copy = plat_strdup(key);
    if (!suite_copy || !key_copy) {
        plat_free(suite_copy);
        plat_free(key_copy);
        return kSvcNoMemory;
    }
    plat_free(info->encryption);
    plat_free(info->service_key);
    info->encryption = suite_copy;
    info->service_key = key_copy;
    return kSvcOk;
}
