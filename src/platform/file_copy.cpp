#include "platform/errors.h"
#include "platform/file_layer.h"
#include "platform/file_layer_internal.h"

namespace {

constexpr uint32_t kCopyChunk = 8192;

// The destination of a failed copy is never left behind half written.
uint32_t discard_destination(int32_t destination, const char* path, uint32_t code) {
    // The copy has already failed; the code that says why is the one to keep.
    (void)file_close(destination);
    file_delete(path);
    return file_store_error(code);
}

}  // namespace

uint32_t file_copy(const char* source, const char* destination) {
    if (!file_exists(source)) {
        return file_last_error();
    }
    if (file_exists(destination)) {
        return file_store_error(kFileExists);
    }
    int32_t out = file_create(destination, kFileOpenWrite, kFilePermRead | kFilePermWrite);
    if (out < 0) {
        return file_last_error();
    }
    int32_t in = file_open(source, kFileOpenRead);
    if (in < 0) {
        return discard_destination(out, destination, file_last_error());
    }

    static_assert(kCopyChunk <= 0x7FFFFFFF);
    char chunk[kCopyChunk];
    int32_t got;
    bool failed = false;
    do {
        got = file_read(in, chunk, kCopyChunk);
        if (got < 0 || file_write(out, chunk, static_cast<uint32_t>(got)) != got) {
            failed = true;
            break;
        }
    } while (got == static_cast<int32_t>(kCopyChunk));
    uint32_t copy_error = file_last_error();
    // The source was only read: closing it cannot lose anything.
    (void)file_close(in);
    if (failed) {
        return discard_destination(out, destination, copy_error);
    }

    // A copy whose bytes may not have reached the device is not reported as made.
    uint32_t result = file_commit(out);
    if (result != kPlatOk) {
        return discard_destination(out, destination, result);
    }
    result = file_close(out);
    if (result != kPlatOk) {
        file_delete(destination);
        return file_store_error(result);
    }
    int32_t permission = file_status(source);
    if (permission < 0) {
        return file_last_error();
    }
    return file_set_mode(destination, static_cast<uint32_t>(permission));
}
