// The request side of the body pipeline: compress, then encipher, then write the headers that
// name both layers.
#pragma once

#include <cstdint>

#include "platform/checked.h"
#include "protocol/qvzip.h"
#include "protocol/transfer.h"

WOM_WUR uint32_t svc_encode_request(uint8_t** encoded_body, const TransferInfo* info,
                                    char** header_block, const uint8_t* body, uint32_t body_length,
                                    uint32_t* encoded_length);
/* Encodes body under the layers info names into a new block (plat_free) and writes the header block
   (plat_free). Without a body only the header block is written: the key request. kSvcBadArgument
   for a null info or header_block, or a body with no length or no outputs; kSvcNoMemory; the codes
   of qvzip_compress_with, crypt_encipher and svc_write_headers; else kSvcOk. */

WOM_WUR uint32_t svc_encode_request_with(QvZipStreams* streams, uint8_t** encoded_body,
                                         const TransferInfo* info, char** header_block,
                                         const uint8_t* body, uint32_t body_length,
                                         uint32_t* encoded_length);
/* The same, compressing with the kept streams of a caller that encodes many bodies (null:
   fresh ones). The bytes are the same either way. */
