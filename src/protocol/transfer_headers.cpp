/*
 * Turns a record into X-QV-* request lines and cuts an answer's header text back into a record.
 * For writing, svc_write_headers runs write_block once to measure and once to fill the allocated
 * text. For parsing, svc_parse_headers splits the text into lines, looks each name up in kFields
 * and hands the value to parse_field, which places the parameters through kParams. Parsing writes
 * zeros into the caller's text and stores pointers to it, so that text has to stay alive and
 * unchanged while the record is read.
 */
#include "crypto/rand.h"
#include "platform/memory.h"
#include "platform/numbers.h"
#include "platform/strings.h"
#include "protocol/protocol_errors.h"
#include "protocol/transfer.h"

namespace {

constexpr const char* kLineEnd = "\r\n";
// The prefixes include their "=" so that a plain prefix comparison keeps them apart:
// "cksum-type=x" does not match "cksum=", because its sixth character is "-".
constexpr const char* kParamVersion = "version=";
constexpr const char* kParamCheckType = "cksum-type=";
constexpr const char* kParamCheck = "cksum=";
constexpr const char* kParamKey = "key=";
constexpr const char* kParamRandom = "rnd=";

bool present(const char* s) {
    return s != nullptr;
}

// Two passes over the same pieces: the first only counts, so the block is allocated at its
// exact size; the second writes.
class BlockWriter {
  public:
    // With a null out the writer only counts: put advances the length and copies nothing.
    explicit BlockWriter(char* out) : out_(out) {}
    void put(const char* s) {
        uint32_t n = plat_strlen(s);
        // The copy leaves out the terminating zero, so the pieces join without gaps; the final
        // zero comes from the fill in svc_write_headers.
        if (out_) {
            plat_mem_copy(out_ + length_, s, n);
        }
        length_ += n;
    }
    void put_field(const char* name, const char* value) {
        put(name);
        put(": ");
        put(value);
    }
    void put_param(const char* name, const char* value) {
        put("; ");
        put(name);
        put("=");
        put(value);
    }
    uint64_t length() const { return length_; }

  private:
    char* out_;
    // Kept in 64 bits so that the sum of several 32-bit lengths cannot wrap before
    // svc_write_headers checks it.
    uint64_t length_ = 0;
};

// Both passes must take the same branches, so the record may not change between them. A null main
// value drops its whole line, parameters included. Protocol "vrsp" with version "2" gives
// "X-QV-Protocol: vrsp; version=2" and a line end.
void write_block(const TransferInfo& info, BlockWriter& w) {
    if (present(info.protocol)) {
        w.put_field(kHeaderProtocol, info.protocol);
        if (present(info.protocol_version)) {
            w.put_param("version", info.protocol_version);
        }
        w.put(kLineEnd);
    }
    if (present(info.compression)) {
        w.put_field(kHeaderCompression, info.compression);
        // Check type and check value go out as a pair; one without the other is left out.
        if (present(info.compression_check_type) && present(info.compression_check)) {
            w.put_param("cksum-type", info.compression_check_type);
            w.put_param("cksum", info.compression_check);
        }
        w.put(kLineEnd);
    }
    if (present(info.compression_accept)) {
        w.put_field(kHeaderCompressionAccept, info.compression_accept);
        w.put(kLineEnd);
    }
    if (present(info.encryption) && present(info.service_key)) {
        w.put_field(kHeaderEncryption, info.encryption);
        w.put_param("key", info.service_key);
        if (present(info.encryption_check_type) && present(info.encryption_check)) {
            w.put_param("cksum-type", info.encryption_check_type);
            w.put_param("cksum", info.encryption_check);
        }
        w.put(kLineEnd);
    } else if (present(info.encryption)) {
        // The key request: the suite alone asks the service for its key.
        w.put_field(kHeaderEncryption, info.encryption);
        w.put(kLineEnd);
    }
    // A suite is announced only together with a key, so own keys must be made or inherited before
    // writing. The private key is not written to the block.
    if (present(info.accept_encryption) && present(info.own_public_key)) {
        w.put_field(kHeaderEncryptionAccept, info.accept_encryption);
        w.put_param("key", info.own_public_key);
        w.put(kLineEnd);
    }
}

enum class Field { kProtocol, kCompression, kEncryption, kEncryptionAccept };

struct FieldName {
    const char* name;
    Field field;
};

// X-QV-Compression-Accept is not listed, so in an answer it is passed over like an unknown header.
constexpr FieldName kFields[] = {
    {kHeaderProtocol, Field::kProtocol},
    {kHeaderCompression, Field::kCompression},
    {kHeaderEncryption, Field::kEncryption},
    {kHeaderEncryptionAccept, Field::kEncryptionAccept},
};

// Which parameter of which field lands in which member of the record.
struct ParamTarget {
    Field field;
    const char* prefix;
    // A pointer to member lets one loop in parse_field fill any of the targets.
    char* TransferInfo::*member;
};

// The field is part of the match because prefixes repeat: "key=" means service_key under
// kEncryption but own_public_key under kEncryptionAccept.
constexpr ParamTarget kParams[] = {
    {Field::kProtocol, kParamVersion, &TransferInfo::protocol_version},
    {Field::kCompression, kParamCheckType, &TransferInfo::compression_check_type},
    {Field::kCompression, kParamCheck, &TransferInfo::compression_check},
    {Field::kEncryption, kParamKey, &TransferInfo::service_key},
    {Field::kEncryption, kParamCheckType, &TransferInfo::encryption_check_type},
    {Field::kEncryption, kParamCheck, &TransferInfo::encryption_check},
    {Field::kEncryptionAccept, kParamKey, &TransferInfo::own_public_key},
};

// Stops at the terminator, so a blank value becomes an empty string, not null. The cast keeps
// bytes above 0x7F from being passed as negative numbers where char is signed.
char* skip_space(char* s) {
    while (*s && plat_isspace(static_cast<unsigned char>(*s))) {
        ++s;
    }
    return s;
}

// Cuts the value at every ";" and stores the main value and the known parameters. The stir
// result of an "rnd=" parameter becomes the parse result.
void parse_field(Field field, char* value, TransferInfo* info, uint32_t* result) {
    // For "qv-crypt-3; key=AB" this leaves "qv-crypt-3" as the main value and next at " key=AB";
    // without a ";" next stays null and the parameter loop is skipped.
    char* next = plat_strchr(value, ';');
    if (next) {
        *next++ = '\0';
    }
    switch (field) {
        case Field::kProtocol:
            info->protocol = value;
            break;
        case Field::kCompression:
            info->compression = value;
            break;
        case Field::kEncryption:
            info->encryption = value;
            break;
        case Field::kEncryptionAccept:
            info->accept_encryption = value;
            break;
    }
    while (next) {
        // Each parameter is cut off before it is compared, so a stored pointer ends at its own
        // ";". A trailing ";" yields an empty parameter that matches no prefix, and of a repeated
        // parameter the last one stays.
        char* param = skip_space(next);
        next = plat_strchr(param, ';');
        if (next) {
            *next++ = '\0';
        }
        for (const ParamTarget& target : kParams) {
            uint32_t n = plat_strlen(target.prefix);
            if (target.field == field && plat_strncmp(param, target.prefix, n) == 0) {
                info->*target.member = param + n;
            }
        }
        uint32_t rnd_length = plat_strlen(kParamRandom);
        if (field == Field::kEncryptionAccept &&
            plat_strncmp(param, kParamRandom, rnd_length) == 0) {
            const char* rnd = param + rnd_length;
            // An empty value is skipped and leaves the result alone; otherwise the characters are
            // stirred in as they stand, without decoding.
            if (rnd[0] != '\0') {
                *result = rand_stir(reinterpret_cast<const uint8_t*>(rnd), plat_strlen(rnd));
            }
        }
    }
}

}  // namespace

uint32_t svc_write_headers(const TransferInfo* info, char** block) {
    if (!info || !block) {
        return kSvcBadArgument;
    }
    BlockWriter counter(nullptr);
    write_block(*info, counter);
    // Two bytes are added to the counted length, and the limit is tested in 64 bits before the
    // cast narrows the size. A record with nothing to write still yields an empty text of two zero
    // bytes.
    if (counter.length() + 2 > UINT32_MAX) {
        return kSvcNoMemory;
    }
    auto size = static_cast<uint32_t>(counter.length() + 2);
    auto text = static_cast<char*>(plat_alloc(size));
    if (!text) {
        return kSvcNoMemory;
    }
    plat_mem_fill(text, 0, size);
    BlockWriter writer(text);
    write_block(*info, writer);
    *block = text;
    return kSvcOk;
}

uint32_t svc_parse_headers(char* header_text, TransferInfo* info) {
    if (!header_text || !info) {
        return kSvcBadArgument;
    }
    *info = TransferInfo{};
    // A code from rand_stir is carried here while parsing goes on, so info is filled in even when
    // the final result is not kSvcOk.
    uint32_t result = kSvcOk;
    char* line = header_text;
    // Only complete lines count; whatever follows the last CR LF is not looked at.
    for (char* end; (end = plat_strstr(line, kLineEnd)) != nullptr; line = end + 2) {
        *end = '\0';
        // Only the first colon splits the line, so a value may contain colons itself.
        char* colon = plat_strchr(line, ':');
        if (!colon) {
            // An empty line has no colon either and ends the parse here, so the text must come
            // without the blank line that closes a header section.
            if (plat_strncmp(line, "HTTP", 4) != 0) {
                return kSvcNotProtocolAnswer;
            }
            char* space = plat_strchr(line, ' ');
            // "HTTP/1.1 200 OK" gives the status "200 OK"; a status line without a space gives
            // null.
            info->status = space ? skip_space(space) : nullptr;
            continue;
        }
        *colon = '\0';
        char* value = skip_space(colon + 1);
        for (const FieldName& known : kFields) {
            // Header names match in any letter case, while parameter prefixes are compared
            // exactly; a name not found in the table is ignored.
            if (plat_stricmp(line, known.name) == 0) {
                parse_field(known.field, value, info, &result);
                break;
            }
        }
    }
    return result;
}
