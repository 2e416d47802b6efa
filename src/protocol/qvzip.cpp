#include "protocol/qvzip.h"

#include <zlib.h>

#include "platform/format.h"
#include "platform/memory.h"
#include "platform/numbers.h"
#include "platform/strings.h"
#include "protocol/protocol_errors.h"

namespace {

constexpr uint32_t kPrefixLength = 8;
constexpr int32_t kMaxExpansion = 100;
// Fastest level: bodies are small and the worker should not hold the CPU.
constexpr int kCompressionLevel = 1;

struct ZlibCode {
    int zlib_result;
    uint32_t code;
};

constexpr ZlibCode kZlibCodes[] = {
    {Z_OK, kSvcOk},
    {Z_STREAM_ERROR, kZipDataError},
    {Z_DATA_ERROR, kZipDataError},
    {Z_MEM_ERROR, kZipNoMemory},
    {Z_BUF_ERROR, kZipBufferError},
    {Z_VERSION_ERROR, kZipVersionError},
};

// zlib's blocks come from the memory layer, so failure injection and the leak count see them.
voidpf zlib_alloc(voidpf, uInt items, uInt size) {
    uint64_t total = static_cast<uint64_t>(items) * size;
    if (total > UINT32_MAX) {
        return Z_NULL;
    }
    return plat_alloc(static_cast<uint32_t>(total));
}

void zlib_free(voidpf, voidpf block) {
    plat_free(block);
}

z_stream new_stream() {
    z_stream stream{};
    stream.zalloc = zlib_alloc;
    stream.zfree = zlib_free;
    stream.opaque = Z_NULL;
    return stream;
}

}  // namespace

// A stream is "ready" once set up and left at the end of a body, so a reset makes it new.
struct QvZipStreams {
    z_stream deflater;
    z_stream inflater;
    bool deflater_ready;
    bool inflater_ready;
};

namespace {

// A deflate stream at the start of a body: the kept one reset, or one set up now.
int deflate_begin(QvZipStreams* streams, z_stream* stream) {
    if (streams && streams->deflater_ready) {
        int result = deflateReset(stream);
        if (result != Z_OK) {
            (void)deflateEnd(stream);  // set up anew next time
        }
        return result;
    }
    *stream = new_stream();
    return deflateInit(stream, kCompressionLevel);
}

// Ends the stream unless it is a kept one that finished its body cleanly.
int deflate_finish(QvZipStreams* streams, z_stream* stream, int result) {
    if (streams && result == Z_STREAM_END) {
        streams->deflater_ready = true;
        return Z_OK;
    }
    if (streams) {
        streams->deflater_ready = false;
    }
    int ended = deflateEnd(stream);
    return result == Z_STREAM_END ? ended : result;
}

// compress2 with our allocator: one deflate call over the whole body.
int deflate_whole(QvZipStreams* streams, uint8_t* dest, uint32_t* dest_length,
                  const uint8_t* source, uint32_t source_length) {
    z_stream local{};
    z_stream* stream = streams ? &streams->deflater : &local;
    int result = deflate_begin(streams, stream);
    if (result != Z_OK) {
        if (streams) {
            streams->deflater_ready = false;
        }
        return result;
    }
    stream->next_in = const_cast<Bytef*>(source);
    stream->avail_in = source_length;
    stream->next_out = dest;
    stream->avail_out = *dest_length;
    result = deflate(stream, Z_FINISH);
    const uint32_t produced = static_cast<uint32_t>(stream->total_out);
    if (result == Z_OK) {
        result = Z_BUF_ERROR;
    }
    result = deflate_finish(streams, stream, result);
    if (result == Z_OK) {
        *dest_length = produced;
    }
    return result;
}

int inflate_begin(QvZipStreams* streams, z_stream* stream, const uint8_t* source,
                  uint32_t source_length) {
    if (streams && streams->inflater_ready) {
        int result = inflateReset(stream);
        if (result != Z_OK) {
            (void)inflateEnd(stream);  // set up anew next time
        }
        stream->next_in = const_cast<Bytef*>(source);
        stream->avail_in = source_length;
        return result;
    }
    *stream = new_stream();
    stream->next_in = const_cast<Bytef*>(source);
    stream->avail_in = source_length;
    return inflateInit(stream);
}

// uncompress with our allocator. Output beyond the room and input that ends early both come
// back as a buffer error, as the classic uncompress reports them.
int inflate_whole(QvZipStreams* streams, uint8_t* dest, uint32_t* dest_length,
                  const uint8_t* source, uint32_t source_length) {
    z_stream local{};
    z_stream* stream = streams ? &streams->inflater : &local;
    int result = inflate_begin(streams, stream, source, source_length);
    if (result != Z_OK) {
        if (streams) {
            streams->inflater_ready = false;
        }
        return result;
    }
    stream->next_out = dest;
    stream->avail_out = *dest_length;
    result = inflate(stream, Z_FINISH);
    const uint32_t produced = static_cast<uint32_t>(stream->total_out);
    if (result == Z_STREAM_END && streams) {
        streams->inflater_ready = true;
        *dest_length = produced;
        return Z_OK;
    }
    if (streams) {
        streams->inflater_ready = false;
    }
    int ended = inflateEnd(stream);
    if (result != Z_STREAM_END) {
        if (result == Z_NEED_DICT) {
            return Z_DATA_ERROR;
        }
        return result == Z_OK ? Z_BUF_ERROR : result;
    }
    *dest_length = produced;
    return ended;
}

bool is_qvzip(const char* compression) {
    return plat_stricmp(compression, kQvZipName) == 0;
}

}  // namespace

uint32_t qvzip_map_zlib_result(int zlib_result) {
    for (const ZlibCode& row : kZlibCodes) {
        if (row.zlib_result == zlib_result) {
            return row.code;
        }
    }
    return kZipDataError;
}

uint32_t qvzip_streams_new(QvZipStreams** streams) {
    if (!streams) {
        return kZipBadArgument;
    }
    auto fresh = static_cast<QvZipStreams*>(plat_alloc(sizeof(QvZipStreams)));
    if (!fresh) {
        return kZipNoMemory;
    }
    plat_mem_fill(fresh, 0, sizeof(QvZipStreams));
    *streams = fresh;
    return kSvcOk;
}

void qvzip_streams_free(QvZipStreams** streams) {
    if (!streams || !*streams) {
        return;
    }
    QvZipStreams* held = *streams;
    // Ending a stream only reports whether it was mid-body; either way its blocks go.
    if (held->deflater_ready) {
        (void)deflateEnd(&held->deflater);
    }
    if (held->inflater_ready) {
        (void)inflateEnd(&held->inflater);
    }
    plat_free(held);
    *streams = nullptr;
}

uint32_t qvzip_compress(const char* compression, const uint8_t* plain, uint32_t plain_length,
                        uint8_t** encoded, uint32_t* encoded_length) {
    return qvzip_compress_with(nullptr, compression, plain, plain_length, encoded, encoded_length);
}

uint32_t qvzip_compress_with(QvZipStreams* streams, const char* compression, const uint8_t* plain,
                             uint32_t plain_length, uint8_t** encoded, uint32_t* encoded_length) {
    if (!compression || !plain || !encoded || !encoded_length) {
        return kZipBadArgument;
    }
    if (!is_qvzip(compression)) {
        return kZipUnknownCompression;
    }
    // The room zlib documents for a single pass, plus the prefix; computed in 64 bits so a huge
    // body cannot wrap the 32-bit size.
    uint64_t room = static_cast<uint64_t>(plain_length) + plain_length / 1000 + 21;
    if (room > UINT32_MAX) {
        return kZipBadArgument;
    }
    auto block = static_cast<uint8_t*>(plat_alloc(static_cast<uint32_t>(room)));
    if (!block) {
        return kZipNoMemory;
    }
    char prefix[kPrefixLength + 1];
    plat_format(prefix, sizeof prefix, "%08x", plain_length);
    plat_mem_copy(block, prefix, kPrefixLength);

    uint32_t stream_length = static_cast<uint32_t>(room) - kPrefixLength;
    int result = deflate_whole(streams, block + kPrefixLength, &stream_length, plain, plain_length);
    if (result != Z_OK) {
        plat_free(block);
        return qvzip_map_zlib_result(result);
    }
    *encoded = block;
    *encoded_length = kPrefixLength + stream_length;
    return kSvcOk;
}

uint32_t qvzip_announced_length(const uint8_t* encoded, uint32_t encoded_length,
                                uint32_t* announced) {
    if (!encoded || !announced || encoded_length < kPrefixLength) {
        return kZipBadArgument;
    }
    // The prefix has no terminator of its own; the stream follows directly.
    char prefix[kPrefixLength + 1];
    plat_mem_copy(prefix, encoded, kPrefixLength);
    prefix[kPrefixLength] = '\0';
    int32_t value = plat_strtol(prefix, nullptr, 16);
    // A negative length would turn into a huge allocation; the ratio bound keeps a small body
    // from making us allocate a large block.
    if (value < 0 ||
        static_cast<uint32_t>(value) / encoded_length > static_cast<uint32_t>(kMaxExpansion)) {
        return kZipBadArgument;
    }
    *announced = static_cast<uint32_t>(value);
    return kSvcOk;
}

uint32_t qvzip_decompress(const char* compression, const uint8_t* encoded, uint32_t encoded_length,
                          uint8_t** plain, uint32_t* plain_length) {
    return qvzip_decompress_with(nullptr, compression, encoded, encoded_length, plain,
                                 plain_length);
}

uint32_t qvzip_decompress_with(QvZipStreams* streams, const char* compression,
                               const uint8_t* encoded, uint32_t encoded_length, uint8_t** plain,
                               uint32_t* plain_length) {
    if (!compression || !encoded || encoded_length == 0 || !plain || !plain_length) {
        return kZipBadArgument;
    }
    if (!is_qvzip(compression)) {
        return kZipUnknownCompression;
    }
    uint32_t announced = 0;
    uint32_t rc = qvzip_announced_length(encoded, encoded_length, &announced);
    if (rc != kSvcOk) {
        return rc;
    }
    auto block = static_cast<uint8_t*>(plat_alloc(announced));
    if (!block) {
        return kZipNoMemory;
    }
    uint32_t produced = announced;
    int result = inflate_whole(streams, block, &produced, encoded + kPrefixLength,
                               encoded_length - kPrefixLength);
    if (result != Z_OK) {
        plat_free(block);
        return qvzip_map_zlib_result(result);
    }
    *plain = block;
    *plain_length = produced;
    return kSvcOk;
}
