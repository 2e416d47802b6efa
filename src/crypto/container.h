// The XQVC container: a 36-character header, key material, iv, TEA-OFB body and MD5 digest.
// crypt_encipher/crypt_decipher (crypt.h) are the entry points; these are their steps.
#pragma once

#include <cstdint>

#include "platform/checked.h"

inline constexpr uint32_t kContainerHeaderLength = 36;
inline constexpr uint32_t kContainerVersion = 1;
inline constexpr uint32_t kContainerIvLength = 16;
inline constexpr uint32_t kContainerDigestLength = 16;
inline constexpr uint32_t kContainerSharedWrapped = 16;
inline constexpr uint32_t kContainerWrappedMax = 140;
// Header, iv and digest around the wrapped key and the body.
inline constexpr uint32_t kContainerFixedOverhead = 68;
inline constexpr uint32_t kContainerSharedOverhead = 84;
inline constexpr uint32_t kContainerPublicRoomOverhead = 208;
inline constexpr uint32_t kContainerPublicOverhead = 205;

struct ContainerHeader {
    uint32_t header_length;
    uint32_t version;
    uint32_t reserved;
    uint32_t wrapped_length;
    uint32_t iv_length;
    uint32_t body_length;
    uint32_t digest_length;
};

WOM_WUR uint32_t container_read_header(const uint8_t* container, uint32_t container_length,
                                       ContainerHeader* header);
/* kCryptBadArgument when the magic is wrong, kCryptMalformed when the container is too short
   to hold a header; otherwise the fields as read (not yet checked). */
void container_write_header(uint8_t* out, uint32_t wrapped_length, uint32_t body_length);
/* Writes the kContainerHeaderLength-byte header announcing wrapped_length and body_length
   into out. */
WOM_WUR uint32_t container_locate(const uint8_t* container, uint32_t container_length,
                                  uint32_t plain_room, bool public_key, ContainerHeader* header);
/* Everything an opening checks before it touches key material: magic, the announced body
   length (0, or more than plain_room: kCryptBadArgument), the fields (kCryptMalformed) and
   that the container really holds what the header announces (kCryptMalformed). */
uint32_t container_body_length(const uint8_t* container, uint32_t container_length);
/* 0 when the magic is wrong or no header fits; otherwise the announced body length. */

WOM_WUR uint32_t container_seal_shared(const char* key_string, const uint8_t* plain,
                                       uint32_t plain_length, uint8_t* room, uint32_t room_length,
                                       uint32_t* container_length);
/* Seals plain into the caller's room under key_string; *container_length receives the
   container's length. kCryptBadArgument for a null or empty input or a room too small, the
   key's and random generator's codes; else kCryptOk. */
WOM_WUR uint32_t container_seal_public(const char* public_text, const uint8_t* plain,
                                       uint32_t plain_length, uint8_t* room, uint32_t room_length,
                                       uint32_t* container_length);
/* As container_seal_shared with the body key wrapped for the holder of public_text.
   kCryptBadArgument for a null or empty input, a key text of the wrong length or a room too small;
   the key agreement's and random generator's codes; else kCryptOk. */
WOM_WUR uint32_t container_open_shared(const char* key_string, const uint8_t* container,
                                       uint32_t container_length, uint8_t* plain,
                                       uint32_t plain_room, uint32_t* plain_length);
/* Opens container into plain (plain_room bytes); plain_length receives the body length.
   On failure plain holds no deciphered bytes. kCryptBadArgument for a null argument, the
   key's and container_locate's codes, kCryptMalformed when the digest does not match; else
   kCryptOk. */
WOM_WUR uint32_t container_open_public(const char* private_text, const uint8_t* container,
                                       uint32_t container_length, uint8_t* plain,
                                       uint32_t plain_room, uint32_t* plain_length);
/* As container_open_shared with the body key unwrapped by private_text. kCryptBadArgument for a
   null argument or a key text of the wrong length, the codes of container_locate,
   kCryptKeyAgreementFailed when the key does not unwrap, kCryptShortKey, kCryptMalformed (plain
   wiped) when the digest does not match; else kCryptOk. */
