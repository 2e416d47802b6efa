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

bool same_text(const char* a, const char* b) {
    return a && b && plat_stricmp(a, b) == 0;
}

// A check named by the service must match the text we compute over what the layer produced.
uint32_t verify_check(const char* type, const char* expected, const uint8_t* body, uint32_t length,
                      uint32_t mismatch) {
    if (!plat_has_text(type) || !plat_has_text(expected)) {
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

// The body as far as it is opened: bytes and length of the latest layer, and that layer's
// block while it is not the raw body the response still owns.
struct BodyLayer {
    uint8_t* bytes;
    uint32_t length;
    PlatPtr<uint8_t> owned;
};

// Opens the next layer with open (a decipher or a decompress) and checks it against the check
// the service named. On success the new layer replaces the one before, whose block goes; on a
// failure *layer is untouched.
template <typename Open>
uint32_t open_layer(Open open, const char* check_type, const char* check, uint32_t mismatch,
                    BodyLayer* layer) {
    PlatPtr<uint8_t> next;
    uint32_t next_length = 0;
    uint32_t result = open(layer->bytes, layer->length, next.out(), &next_length);
    if (result != kSvcOk) {
        return result;
    }
    result = verify_check(check_type, check, next.get(), next_length, mismatch);
    if (result != kSvcOk) {
        return result;
    }
    layer->owned = std::move(next);
    layer->bytes = layer->owned.get();
    layer->length = next_length;
    return kSvcOk;
}

// Hands the opened body back in the response, as text: one more byte, zero, counted in the
// length. An empty body (the HTTP client keeps a block even for Content-Length 0) stays empty:
// it is no document. The raw body goes once an opened layer replaces it.
uint32_t hand_back(BodyLayer* layer, ServiceResponse* response) {
    if (layer->bytes && layer->length > 0) {
        if (layer->length == UINT32_MAX) {
            return kSvcNoMemory;
        }
        auto grown = static_cast<uint8_t*>(plat_realloc(layer->bytes, layer->length + 1));
        if (!grown) {
            return kSvcNoMemory;
        }
        if (layer->owned) {
            (void)layer->owned.release();  // plat_realloc moved the block; grown is all of it now
            layer->owned.reset(grown);
        } else {
            response->body = grown;  // the raw block moved; nothing else refers to it
        }
        layer->bytes = grown;
        layer->bytes[layer->length++] = 0;
    }
    if (layer->owned) {
        plat_free(response->body);
        response->body = layer->owned.release();
    }
    response->body_length = layer->length;
    return kSvcOk;
}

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
    return svc_decode_response_with(nullptr, info, response);
}

uint32_t svc_decode_response_with(QvZipStreams* streams, TransferInfo* info,
                                  ServiceResponse* response) {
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
    if (plat_has_text(parsed.accept_encryption) && plat_has_text(parsed.own_public_key)) {
        result = svc_adopt_service_key(info, parsed.accept_encryption, parsed.own_public_key);
        if (result != kSvcOk) {
            return result;
        }
    }
    result = svc_check_status(&parsed, response->body, response->body_length);
    if (result != kSvcOk) {
        return result;
    }

    // The raw body stays in the response until every layer has succeeded.
    BodyLayer layer{response->body, response->body_length, {}};
    if (plat_has_text(parsed.encryption) && plat_has_text(parsed.service_key)) {
        if (!same_text(parsed.encryption, info->accept_encryption) ||
            !same_text(parsed.service_key, info->own_public_key)) {
            return kSvcKeyRefused;
        }
        result = open_layer(
            [info](const uint8_t* in, uint32_t in_length, uint8_t** out, uint32_t* out_length) {
                return crypt_decipher(info->accept_encryption, info->own_private_key, in, in_length,
                                      out, out_length);
            },
            parsed.encryption_check_type, parsed.encryption_check, kSvcDecipheredCheckFailed,
            &layer);
        if (result != kSvcOk) {
            return result;
        }
    }
    if (plat_has_text(parsed.compression)) {
        const char* compression = parsed.compression;
        result = open_layer(
            [compression, streams](const uint8_t* in, uint32_t in_length, uint8_t** out,
                                   uint32_t* out_length) {
                return qvzip_decompress_with(streams, compression, in, in_length, out, out_length);
            },
            parsed.compression_check_type, parsed.compression_check, kSvcDecompressedCheckFailed,
            &layer);
        if (result != kSvcOk) {
            return result;
        }
    }
    return hand_back(&layer, response);
}
