#include "crypto/crypt.h"

#include "crypto/container.h"
#include "platform/memory.h"
#include "platform/strings.h"

namespace {

enum class Variant { kNone, kShared, kPublic };

// The comparison ignores case, so "QV-CRYPT-2" selects the shared variant too. A null or unknown
// name gives kNone, which both callers turn into kCryptUnsupportedSuite.
Variant select_variant(const char* suite) {
    if (suite == nullptr) {
        return Variant::kNone;
    }
    if (plat_stricmp(suite, kSuiteSharedKey) == 0) {
        return Variant::kShared;
    }
    if (plat_stricmp(suite, kSuitePublicKey) == 0) {
        return Variant::kPublic;
    }
    return Variant::kNone;
}

// Runs before the callers have checked their arguments, so either pointer may be null here.
void clear_result(uint8_t** out, uint32_t* out_length) {
    if (out != nullptr) {
        *out = nullptr;
    }
    if (out_length != nullptr) {
        *out_length = 0;
    }
}

// A failed call hands nothing back, and whatever was built so far is wiped first.
uint32_t discard(uint8_t* block, uint32_t size, uint8_t** out, uint32_t* out_length, uint32_t rc) {
    plat_mem_wipe(block, size);
    plat_free(block);
    clear_result(out, out_length);
    return rc;
}

}  // namespace

uint32_t crypt_encipher(const char* suite, const char* key_text, const uint8_t* plain,
                        uint32_t plain_length, uint8_t** out, uint32_t* out_length) {
    clear_result(out, out_length);
    if (key_text == nullptr || plain == nullptr || plain_length == 0 || out == nullptr ||
        out_length == nullptr) {
        return kCryptBadArgument;
    }
    Variant variant = select_variant(suite);
    if (variant == Variant::kNone) {
        return kCryptUnsupportedSuite;
    }
    uint32_t overhead =
        variant == Variant::kShared ? kContainerSharedOverhead : kContainerPublicRoomOverhead;
    // A body this large cannot have a room in 32 bits; on the 32-bit build the allocation
    // could not succeed either.
    if (plain_length > UINT32_MAX - overhead) {
        return kCryptNoMemory;
    }
    uint32_t room_length = plain_length + overhead;
    uint8_t* room = static_cast<uint8_t*>(plat_alloc(room_length));
    if (room == nullptr) {
        return kCryptNoMemory;
    }
    plat_mem_fill(room, 0, room_length);
    // The sealing routine reports the finished container's length; that figure, not room_length,
    // is what the caller gets.
    uint32_t length = 0;
    uint32_t rc =
        variant == Variant::kShared
            ? container_seal_shared(key_text, plain, plain_length, room, room_length, &length)
            : container_seal_public(key_text, plain, plain_length, room, room_length, &length);
    if (rc != kCryptOk) {
        return discard(room, room_length, out, out_length, rc);
    }
    *out = room;
    *out_length = length;
    return kCryptOk;
}

uint32_t crypt_decipher(const char* suite, const char* key_text, const uint8_t* container,
                        uint32_t container_length, uint8_t** out, uint32_t* out_length) {
    clear_result(out, out_length);
    if (key_text == nullptr || container == nullptr || container_length == 0 || out == nullptr ||
        out_length == nullptr) {
        return kCryptBadArgument;
    }
    Variant variant = select_variant(suite);
    if (variant == Variant::kNone) {
        return kCryptUnsupportedSuite;
    }
    // The announced length is held against the container itself before anything is allocated,
    // so a forged header cannot make us reserve more than the sender actually sent.
    ContainerHeader header;
    uint32_t rc = container_read_header(container, container_length, &header);
    if (rc != kCryptOk) {
        return rc;
    }
    const uint32_t n = header.body_length;
    if (n == 0) {
        return kCryptBadArgument;
    }
    uint32_t overhead = kContainerFixedOverhead + header.wrapped_length;
    // Testing the overhead first keeps the subtraction from wrapping. With an overhead of 84, a
    // 184-byte container may announce at most 100 body bytes.
    if (container_length < overhead || n > container_length - overhead) {
        return kCryptMalformed;
    }
    uint8_t* plain = static_cast<uint8_t*>(plat_alloc(n + 1));
    if (plain == nullptr) {
        return kCryptNoMemory;
    }
    // The opening routine is offered n bytes, not n + 1, so the zero in the last byte survives and
    // ends the plain text.
    plat_mem_fill(plain, 0, n + 1);
    uint32_t length = 0;
    rc = variant == Variant::kShared
             ? container_open_shared(key_text, container, container_length, plain, n, &length)
             : container_open_public(key_text, container, container_length, plain, n, &length);
    if (rc != kCryptOk) {
        // The size is n + 1 again, so that the wipe covers the whole block.
        return discard(plain, n + 1, out, out_length, rc);
    }
    *out = plain;
    *out_length = length;
    return kCryptOk;
}
