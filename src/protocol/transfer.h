// The protocol header values of one message (the X-QV-* headers), and the keys that go with
// them: writing them as header lines, parsing an answer's header text back, making the own
// key texts and carrying keys from one submission to the next.
#pragma once

#include <cstdint>

#include "crypto/crypt.h"
#include "platform/checked.h"

inline constexpr const char* kHeaderProtocol = "X-QV-Protocol";
inline constexpr const char* kHeaderCompression = "X-QV-Compression";
inline constexpr const char* kHeaderCompressionAccept = "X-QV-Compression-Accept";
inline constexpr const char* kHeaderEncryption = "X-QV-Encryption";
inline constexpr const char* kHeaderEncryptionAccept = "X-QV-Encryption-Accept";

inline constexpr const char* kProtocolName = "vrsp";
inline constexpr const char* kProtocolVersion = "2";
inline constexpr const char* kErrorEnvelopeProtocol = "vemp";
inline constexpr const char* kSuiteQvCrypt1 = "qv-crypt-1";
// The cipher library names the suites it implements; the headers speak of the same ones.
inline constexpr const char* kSuiteQvCrypt2 = kSuiteSharedKey;
inline constexpr const char* kSuiteQvCrypt3 = kSuitePublicKey;

// A request-side record owns its strings (plat_strdup copies, freed by svc_transfer_clear).
// A record filled by svc_parse_headers owns nothing: its strings point into the header text
// that the parse cut up, and it must not be cleared.
struct TransferInfo {
    char* protocol;
    char* protocol_version;
    char* compression;
    char* compression_check_type;
    char* compression_check;
    char* compression_accept;
    char* encryption;
    char* service_key;
    char* encryption_check_type;
    char* encryption_check;
    char* accept_encryption;
    char* own_public_key;  // on the response side: the key the service wants us to use
    char* own_private_key;
    char* status;  // response side: the status line after the protocol word
};

WOM_WUR uint32_t svc_write_headers(const TransferInfo* info, char** block);
/* Writes the header block (each line ending in CR LF) into a new text freed with plat_free.
   kSvcBadArgument, kSvcNoMemory, else kSvcOk. */

WOM_WUR uint32_t svc_parse_headers(char* header_text, TransferInfo* info);
/* Parses header text in place into info (which is zeroed first). Stops with kSvcNotProtocolAnswer
   at a line without colon that is not the status line. kSvcBadArgument for a null argument, else
   kSvcOk. */

WOM_WUR uint32_t svc_make_own_keys(TransferInfo* info);
/* Makes the own key texts for the accept suite, once per record. kSvcBadArgument,
   kCryptUnsupportedSuite, kSvcNoMemory, the key maker's code, else kSvcOk. */

WOM_WUR uint32_t svc_inherit_keys(const TransferInfo* kept, TransferInfo* fresh);
/* Copies the service key and the own key texts kept from an earlier submission into a fresh record,
   where the fresh one has none of its own. kSvcBadArgument, kSvcNoMemory (fresh keeps what it had),
   else kSvcOk. */

WOM_WUR uint32_t svc_keep_keys(TransferInfo* kept, const TransferInfo* source);
/* Clears kept and copies the source's suites and keys into it. kSvcBadArgument, kSvcNoMemory, else
   kSvcOk. */

WOM_WUR uint32_t svc_adopt_service_key(TransferInfo* info, const char* suite, const char* key);
/* Replaces the record's encryption suite and service key with copies of an answer's offer; on
   failure the record is left as it was. kSvcNoMemory, else kSvcOk. */

uint32_t svc_transfer_clear(TransferInfo* info);
/* Frees every string of a request-side record; a null record is ignored. Always 0. */
