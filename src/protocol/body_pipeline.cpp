#include "protocol/body_pipeline.h"

#include "crypto/crypt.h"
#include "platform/memory.h"
#include "platform/strings.h"
#include "protocol/protocol_errors.h"
#include "protocol/qvzip.h"

uint32_t svc_encode_request(uint8_t** encoded_body, const TransferInfo* info, char** header_block,
                            const uint8_t* body, uint32_t body_length, uint32_t* encoded_length) {
    return svc_encode_request_with(nullptr, encoded_body, info, header_block, body, body_length,
                                   encoded_length);
}

uint32_t svc_encode_request_with(QvZipStreams* streams, uint8_t** encoded_body,
                                 const TransferInfo* info, char** header_block, const uint8_t* body,
                                 uint32_t body_length, uint32_t* encoded_length) {
    if (!info || !header_block) {
        return kSvcBadArgument;
    }
    if (!body) {
        return svc_write_headers(info, header_block);
    }
    if (body_length == 0 || !encoded_body || !encoded_length) {
        return kSvcBadArgument;
    }
    // Each layer makes one new block and drops the one before, so the body exists at most
    // twice at a time; the first layer reads the caller's body itself.
    const uint8_t* bytes = body;
    uint8_t* current = nullptr;
    uint32_t length = body_length;
    if (plat_has_text(info->compression)) {
        uint8_t* compressed = nullptr;
        uint32_t compressed_length = 0;
        uint32_t result = qvzip_compress_with(streams, info->compression, bytes, length,
                                              &compressed, &compressed_length);
        if (result != kSvcOk) {
            return result;
        }
        bytes = current = compressed;
        length = compressed_length;
    }
    if (plat_has_text(info->encryption)) {
        uint8_t* container = nullptr;
        uint32_t container_length = 0;
        uint32_t result = crypt_encipher(info->encryption, info->service_key, bytes, length,
                                         &container, &container_length);
        plat_free(current);
        if (result != kCryptOk) {
            return result;
        }
        bytes = current = container;
        length = container_length;
    }
    if (!current) {
        current = static_cast<uint8_t*>(plat_alloc(length));
        if (!current) {
            return kSvcNoMemory;
        }
        plat_mem_copy(current, body, length);
    }
    uint32_t result = svc_write_headers(info, header_block);
    if (result != kSvcOk) {
        plat_free(current);
        return result;
    }
    *encoded_body = current;
    *encoded_length = length;
    return kSvcOk;
}
