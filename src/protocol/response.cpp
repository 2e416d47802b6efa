#include "crypto/crypt.h"
#include "net/net_errors.h"
#include "platform/memory.h"
#include "platform/numbers.h"
#include "platform/plat_ptr.h"
#include "platform/strings.h"
#include "protocol/check_text.h"
#include "protocol/exchange.h"
#include "protocol/protocol_errors.h"
#include "protocol/qvzip.h"
#include "xml/xml_parse.h"
#include "xml/xml_tree_holder.h"

namespace {

bool names(const char* s) { return s && s[0] != '\0'; }

bool same_text(const char* a, const char* b) { return a && b && plat_stricmp(a, b) == 0; }

// A check named by the service must match the text we compute over what the layer produced.
uint32_t verify_check(const char* type, const char* expected, const uint8_t* body,
                      uint32_t length, uint32_t mismatch) {
    if (!names(type) || !names(expected)) {
        return kSvcOk;
    }
    PlatPtr<char> text;
    uint32_t result = svc_check_text(type, body, length, text.out());
    if (result != kSvcOk) {
        return result;
    }
    return plat_stricmp(text.get(), expected) == 0 ? kSvcOk : mismatch;
}

struct StatusClass {
    int32_t hundreds;
    uint32_t result;
};

// Without a protocol header only the class of the status decides which failure it is.
constexpr StatusClass kStatusClasses[] = {
    {4, kNetHttpClientError},
    {5, kNetHttpServerError},
};

}  // namespace

uint32_t svc_read_error_envelope(const uint8_t* body, uint32_t body_length, uint32_t* verdict) {
    if (!body || !verdict) {
        return kSvcBadArgument;
    }
    XmlTree root;
    uint32_t result = uXMLParseBuf(reinterpret_cast<const char*>(body), body_length, root.out());
    if (result != 0) {
        return result;
    }
    const char* header = uXMLGetTextByPath(root.get(), "HEADER");
    if (!header) {
        result = kSvcMalformedResponse;
    } else if (plat_stricmp(header, kHeaderCompression) == 0) {
        *verdict = kSvcEnvelopeCompression;
    } else if (plat_stricmp(header, kHeaderEncryption) == 0) {
        const char* code = uXMLGetTextByPath(root.get(), "CODE");
        if (!code) {
            result = kSvcMalformedResponse;
        } else {
            *verdict = plat_strcmp(code, "50003") == 0 ? kSvcKeyRefused : kSvcEnvelopeEncryption;
        }
    }
    return result;
}

uint32_t svc_check_status(const TransferInfo* parsed, const uint8_t* body, uint32_t body_length) {
    if (!parsed) {
        return kNetBadArgument;
    }
    if (parsed->protocol) {
        // A protocol answer is usable whatever the HTTP status, unless it is the envelope.
        if (plat_stricmp(parsed->protocol, kErrorEnvelopeProtocol) != 0) {
            return kSvcOk;
        }
        uint32_t verdict = 0;
        // An envelope that cannot be read leaves the verdict at 0: a plain error envelope.
        (void)svc_read_error_envelope(body, body_length, &verdict);
        return verdict == kSvcKeyRefused ? kSvcKeyRefused : kSvcErrorEnvelope;
    }
    if (!parsed->status) {
        return kSvcNotProtocolAnswer;
    }
    int32_t hundreds = plat_atol(parsed->status) / 100;
    for (const StatusClass& row : kStatusClasses) {
        if (row.hundreds == hundreds) {
            return row.result;
        }
    }
    return kSvcNotProtocolAnswer;
}

uint32_t svc_decode_response(TransferInfo* info, ServiceResponse* response) {
    if (!response) {
        return kNetBadArgument;
    }
    if (!info) {
        return kSvcBadArgument;
    }
    TransferInfo parsed{};
    uint32_t result = svc_parse_headers(response->header_text, &parsed);
    if (result != kSvcOk) {
        return result;
    }
    // Adopted before the status is judged: an error answer may hand over the key to retry with.
    if (names(parsed.accept_encryption) && names(parsed.own_public_key)) {
        result = svc_adopt_service_key(info, parsed.accept_encryption, parsed.own_public_key);
        if (result != kSvcOk) {
            return result;
        }
    }
    result = svc_check_status(&parsed, response->body, response->body_length);
    if (result != kSvcOk) {
        return result;
    }

    // The raw body stays in the response until every layer has succeeded; the latest layer's
    // block is owned here until it is handed back.
    uint8_t* current = response->body;
    uint32_t length = response->body_length;
    PlatPtr<uint8_t> layered;

    if (names(parsed.encryption) && names(parsed.service_key)) {
        if (!same_text(parsed.encryption, info->accept_encryption) ||
            !same_text(parsed.service_key, info->own_public_key)) {
            return kSvcKeyRefused;
        }
        PlatPtr<uint8_t> plain;
        uint32_t plain_length = 0;
        result = crypt_decipher(info->accept_encryption, info->own_private_key, current, length,
                                plain.out(), &plain_length);
        if (result != kCryptOk) {
            return result;
        }
        result = verify_check(parsed.encryption_check_type, parsed.encryption_check, plain.get(),
                              plain_length, kSvcDecipheredCheckFailed);
        if (result != kSvcOk) {
            return result;
        }
        layered = std::move(plain);
        current = layered.get();
        length = plain_length;
    }
    if (names(parsed.compression)) {
        PlatPtr<uint8_t> plain;
        uint32_t plain_length = 0;
        result = qvzip_decompress(parsed.compression, current, length, plain.out(), &plain_length);
        if (result != kSvcOk) {
            return result;
        }
        result = verify_check(parsed.compression_check_type, parsed.compression_check,
                              plain.get(), plain_length, kSvcDecompressedCheckFailed);
        if (result != kSvcOk) {
            return result;
        }
        layered = std::move(plain);
        current = layered.get();
        length = plain_length;
    }
    if (current && length > 0) {
        // Handed back as text: one more byte, zero, counted in the length. An empty body (the
        // HTTP client keeps a block even for Content-Length 0) stays empty: it is no document.
        if (length == UINT32_MAX) {
            return kSvcNoMemory;
        }
        auto grown = static_cast<uint8_t*>(plat_realloc(current, length + 1));
        if (!grown) {
            return kSvcNoMemory;
        }
        if (layered) {
            (void)layered.release();  // plat_realloc moved the block; grown is all of it now
            layered.reset(grown);
        } else {
            response->body = grown;  // the raw block moved; nothing else refers to it
        }
        current = grown;
        current[length++] = 0;
    }
    if (layered) {
        plat_free(response->body);
        response->body = layered.release();
    }
    response->body_length = length;
    return kSvcOk;
}
