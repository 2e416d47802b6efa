/*
 * Reads, writes and checks the fixed text header at the front of a container.
 * container_read_header only turns characters into numbers; container_locate then holds them
 * against the supported layout, the caller's room and the real length. The reader's offsets and
 * the writer's format string describe the same layout and must change together.
 */
#include "crypto/container.h"
#include "crypto/crypto_errors.h"
#include "platform/bytes.h"
#include "platform/format.h"
#include "platform/memory.h"

namespace {

constexpr char kMagic[] = "XQVC";
constexpr uint32_t kMagicLength = 4;

// A field is read over its own characters only and stops at the first one that is not a hex
// digit, so neither a sign nor white space nor a neighbouring field can leak into it.
uint32_t hex_field(const uint8_t* text, uint32_t width) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < width; ++i) {
        int digit = hex_digit_value(static_cast<char>(text[i]));
        if (digit < 0) {
            break;
        }
        // Each digit adds four bits: "0024" gives 36, while "1g24" stops at the g and gives 1. The
        // widest field, 8 digits, just fills 32 bits.
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return value;
}

}  // namespace

uint32_t container_read_header(const uint8_t* container, uint32_t container_length,
                               ContainerHeader* header) {
    // The length test comes first so that the comparison never reads past a shorter buffer.
    if (container == nullptr || container_length < kMagicLength ||
        plat_mem_compare(container, kMagic, kMagicLength) != 0) {
        return kCryptBadArgument;
    }
    if (container_length < kContainerHeaderLength) {
        return kCryptMalformed;
    }
    header->header_length = hex_field(container + 4, 4);
    header->version = hex_field(container + 8, 4);
    header->reserved = hex_field(container + 12, 4);
    header->wrapped_length = hex_field(container + 16, 4);
    header->iv_length = hex_field(container + 20, 4);
    header->body_length = hex_field(container + 24, 8);
    header->digest_length = hex_field(container + 32, 4);
    return kCryptOk;
}

void container_write_header(uint8_t* out, uint32_t wrapped_length, uint32_t body_length) {
    char text[kContainerHeaderLength + 1];
    // For a wrapped length of 16 and a body of 5 the fields after the magic are 0024, 0001, 0000,
    // 0010, 0010, 00000005 and 0010.
    plat_format(text, sizeof(text), "%s%04x%04x%04x%04x%04x%08x%04x", kMagic,
                kContainerHeaderLength, kContainerVersion, 0u, wrapped_length, kContainerIvLength,
                body_length, kContainerDigestLength);
    // Only the 36 characters are copied, so out needs no room for a terminating zero.
    plat_mem_copy(out, text, kContainerHeaderLength);
}

uint32_t container_body_length(const uint8_t* container, uint32_t container_length) {
    ContainerHeader header;
    if (container_read_header(container, container_length, &header) != kCryptOk) {
        return 0;
    }
    return header.body_length;
}

uint32_t container_locate(const uint8_t* container, uint32_t container_length, uint32_t plain_room,
                          bool public_key, ContainerHeader* header) {
    uint32_t rc = container_read_header(container, container_length, header);
    if (rc != kCryptOk) {
        return rc;
    }
    // A body field that starts with a non-hex character also reads as 0 and ends here.
    if (header->body_length == 0) {
        return kCryptBadArgument;
    }
    bool wrapped_ok = public_key ? header->wrapped_length <= kContainerWrappedMax
                                 : header->wrapped_length == kContainerSharedWrapped;
    if (header->header_length != kContainerHeaderLength || header->version != kContainerVersion ||
        !wrapped_ok || header->iv_length != kContainerIvLength ||
        header->digest_length != kContainerDigestLength) {
        return kCryptMalformed;
    }
    if (header->body_length > plain_room) {
        return kCryptBadArgument;
    }
    // W is at most 0xffff, so the overhead cannot wrap; the body is compared with what is left.
    uint32_t overhead = kContainerFixedOverhead + header->wrapped_length;
    // The first test keeps the subtraction from wrapping. A 100-byte container with a 16-byte
    // wrapped key has an overhead of 84, leaving at most 16 for the body.
    if (container_length < overhead || header->body_length > container_length - overhead) {
        return kCryptMalformed;
    }
    return kCryptOk;
}
