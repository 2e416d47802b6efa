// The qv-zip body encoding: the plain length as eight lower-case hex digits, then a zlib
// stream of the plain body. zlib allocates through the memory layer like everything else here.
#pragma once

#include <cstdint>

inline constexpr const char* kQvZipName = "qv-zip";

// Encodes plain into a new block (freed with plat_free). An empty plain body is allowed and
// gives the prefix and an empty stream.
uint32_t qvzip_compress(const char* compression, const uint8_t* plain, uint32_t plain_length,
                        uint8_t** encoded, uint32_t* encoded_length);

// Decodes a qv-zip body into a new block holding exactly the bytes zlib produced. Refuses an
// announced length that is negative or more than 100 times the encoded length.
uint32_t qvzip_decompress(const char* compression, const uint8_t* encoded,
                          uint32_t encoded_length, uint8_t** plain, uint32_t* plain_length);

// Maps a zlib result to the compression layer's codes.
uint32_t qvzip_map_zlib_result(int zlib_result);
