// The qv-zip body encoding: the plain length as eight lower-case hex digits, then a zlib
// stream of the plain body. zlib allocates through the memory layer like everything else here.
#pragma once

#include <cstdint>

#include "platform/checked.h"

inline constexpr const char* kQvZipName = "qv-zip";

WOM_WUR uint32_t qvzip_compress(const char* compression, const uint8_t* plain,
                                uint32_t plain_length, uint8_t** encoded, uint32_t* encoded_length);
/* Encodes plain into a new block (freed with plat_free). An empty plain body is allowed and gives
   the prefix and an empty stream. kZipBadArgument for a null argument or a body too large,
   kZipUnknownCompression for a name other than kQvZipName, kZipNoMemory, zlib's mapped result, else
   0. */

// zlib's deflate and inflate state kept from one body to the next, so that whoever codes many
// bodies (a service's connection thread) sets zlib up once instead of for every body; each
// body is coded exactly as by a fresh stream. Used by one thread at a time.
struct QvZipStreams;

WOM_WUR uint32_t qvzip_streams_new(QvZipStreams** streams);
/* A new pair into *streams (the owner frees it with qvzip_streams_free); zlib is set up on
   first use. kZipBadArgument for a null argument, kZipNoMemory, or 0. */

void qvzip_streams_free(QvZipStreams** streams);
/* Ends both streams, frees the record and nulls *streams. A null pointer or record is allowed. */

WOM_WUR uint32_t qvzip_compress_with(QvZipStreams* streams, const char* compression,
                                     const uint8_t* plain, uint32_t plain_length, uint8_t** encoded,
                                     uint32_t* encoded_length);
/* qvzip_compress with the deflate stream of streams, or a fresh one when streams is null. The
   same codes; after a failure the stream is set up anew on its next use. */

WOM_WUR uint32_t qvzip_announced_length(const uint8_t* encoded, uint32_t encoded_length,
                                        uint32_t* announced);
/* The plain length a qv-zip body announces in its prefix, read without decoding anything, so a
   caller can refuse a body before a block of that size is made. kZipBadArgument, as
   qvzip_decompress would give it, for a null argument, a body shorter than the prefix, a
   negative length or one more than 100 times the body's; 0 otherwise. */

WOM_WUR uint32_t qvzip_decompress(const char* compression, const uint8_t* encoded,
                                  uint32_t encoded_length, uint8_t** plain, uint32_t* plain_length);
/* Decodes a qv-zip body into a new block holding exactly the bytes zlib produced. Refuses an
   announced length that is negative or more than 100 times the encoded length. kZipBadArgument for
   a null argument or an empty body, kZipUnknownCompression, the codes of qvzip_announced_length,
   kZipNoMemory, zlib's mapped result (nothing handed back), else 0. */

WOM_WUR uint32_t qvzip_decompress_with(QvZipStreams* streams, const char* compression,
                                       const uint8_t* encoded, uint32_t encoded_length,
                                       uint8_t** plain, uint32_t* plain_length);
/* qvzip_decompress with the inflate stream of streams, or a fresh one when streams is null. The
   same codes. */

WOM_WUR uint32_t qvzip_map_zlib_result(int zlib_result);
/* Maps a zlib result to the compression layer's codes. kZipDataError for a result its table does
   not list. */
