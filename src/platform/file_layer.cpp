/*
 * Puts a started check and the module's error codes in front of the os_file_* calls. An operation
 * first tests the started flag; one that takes a path then has file_convert_path fill the form for
 * the current platform kind and makes the matching wide or narrow call. A negative result is
 * mapped through a table into the shared slot. Successful file operations leave the slot as it
 * was, so file_last_error tells something only after a reported failure.
 */
#include "platform/file_layer.h"

#include <atomic>
#include <cerrno>

#include "platform/errors.h"
#include "platform/file_layer_internal.h"
#include "platform/os/files.h"
#include "platform/os/sysinfo.h"

namespace {

// Process-wide and unlocked by design: the slot tells the most recent failure of any thread.
// Atomics only keep the unlocked accesses well defined.
std::atomic<bool> g_started{false};
// Zero is neither platform kind, so file_convert_path refuses paths until file_layer_init has
// chosen one.
std::atomic<uint8_t> g_kind{0};
std::atomic<uint32_t> g_last_error{0};

struct ErrnoCode {
    int error_number;
    uint32_t code;
};
// Searched from the top by file_map_system_error; an error number without a row becomes
// kFileSystemFailure.
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, kFileNotFound}, {EBADF, kFileBadDescriptor}, {EACCES, kFileAccessDenied},
    {EEXIST, kFileExists},   {EINVAL, kFileBadArgument},  {EMFILE, kFileTooManyOpen},
    {ENOSPC, kFileNoSpace},
};

}  // namespace

uint32_t file_map_system_error(int error_number) {
    for (const auto& entry : kErrnoCodes) {
        if (entry.error_number == error_number) {
            return entry.code;
        }
    }
    return kFileSystemFailure;
}

// Handing the code back lets a failing function store and return it in one statement.
uint32_t file_store_error(uint32_t code) {
    g_last_error.store(code, std::memory_order_relaxed);
    return code;
}

// Must directly follow the failing os_file_* call, because another system call in between could
// replace the error number that os_file_error reads. The fixed -1 lets functions returning a
// descriptor or count pass it straight on.
int32_t file_store_system_error() {
    file_store_error(file_map_system_error(os_file_error()));
    return -1;
}

bool file_require_started() {
    if (!g_started.load(std::memory_order_relaxed)) {
        file_store_error(kFileNotStarted);
        return false;
    }
    return true;
}

uint8_t file_platform_kind() {
    return g_kind.load(std::memory_order_relaxed);
}

#ifdef WOM_TEST_HOOKS
void file_test_set_platform_kind(uint8_t kind) {
    g_kind.store(kind);
}
#endif

// A second call while started fails without disturbing the running layer, apart from putting
// kFileAlreadyStarted in the slot. The started flag is set last, so a failed version read leaves
// the layer stopped.
uint32_t file_layer_init() {
    if (g_started.load()) {
        return file_store_error(kFileAlreadyStarted);
    }
    g_last_error.store(kPlatOk);
    OsVersion version;
    if (!os_system_version(&version)) {
        return file_store_error(kFileSystemFailure);
    }
    g_kind.store(version.nt_family ? kFilePlatformNt : kFilePlatformOther);
    // The run-time's invalid-parameter handler exists only on Windows; here the seam itself
    // answers a bad argument with EINVAL.
    g_started.store(true);
    return kPlatOk;
}

// Only the flag changes: open descriptors are not closed here, and file_close refuses once the
// layer is stopped, so close them first. The last error and the platform kind stay readable.
uint32_t file_layer_shutdown() {
    if (!g_started.load()) {
        return file_store_error(kFileNotStarted);
    }
    g_started.store(false);
    return kPlatOk;
}

uint32_t file_last_error() {
    return g_last_error.load(std::memory_order_relaxed);
}

int32_t file_create(const char* path, uint16_t flags, uint32_t permission) {
    if (!file_require_started()) {
        return -1;
    }
    FilePath converted;
    if (!file_convert_path(path, &converted)) {
        return -1;
    }
    flags |= kFileOpenCreate;
    // The kind is taken from converted and not read again from g_kind, so the call matches the
    // buffer that was filled even if the kind changes meanwhile.
    int32_t fd = converted.kind == kFilePlatformNt
                     ? os_file_open_wide(converted.wide, flags, permission)
                     : os_file_open(converted.narrow, flags, permission);
    return fd < 0 ? file_store_system_error() : fd;
}

int32_t file_open(const char* path, uint16_t flags) {
    if (!file_require_started()) {
        return -1;
    }
    FilePath converted;
    if (!file_convert_path(path, &converted)) {
        return -1;
    }
    // Matters only when flags ask for creation; an existing file keeps its own permission.
    constexpr uint32_t kNewFilePermission = kFilePermRead | kFilePermWrite;
    int32_t fd = converted.kind == kFilePlatformNt
                     ? os_file_open_wide(converted.wide, flags, kNewFilePermission)
                     : os_file_open(converted.narrow, flags, kNewFilePermission);
    return fd < 0 ? file_store_system_error() : fd;
}

int32_t file_read(int32_t file, void* buffer, uint32_t count) {
    if (!file_require_started()) {
        return -1;
    }
    int32_t n = os_file_read(file, buffer, count);
    return n < 0 ? file_store_system_error() : n;
}

int32_t file_write(int32_t file, const void* buffer, uint32_t count) {
    if (!file_require_started()) {
        return -1;
    }
    // A count smaller than requested is passed on as it is and stores no error, so callers have to
    // compare it with count, as file_copy does.
    int32_t n = os_file_write(file, buffer, count);
    return n < 0 ? file_store_system_error() : n;
}

int32_t file_seek(int32_t file, int32_t offset, int32_t origin) {
    if (!file_require_started()) {
        return -1;
    }
    // Checked before the system call, so an unknown origin cannot move the position.
    if (origin != kFileSeekStart && origin != kFileSeekCurrent && origin != kFileSeekEnd) {
        file_store_error(kFileNotFound);
        return -1;
    }
    int32_t position = os_file_seek(file, offset, origin);
    return position < 0 ? file_store_system_error() : position;
}

int32_t file_length(int32_t file) {
    if (!file_require_started()) {
        return -1;
    }
    // The length comes from moving the position: at 100 in a file of 4096 bytes the three seeks
    // give 100, 4096 and 100 again, and 4096 is returned. Nothing else may use the descriptor in
    // between, or it would read or write at the end.
    int32_t position = os_file_seek(file, 0, kFileSeekCurrent);
    if (position < 0) {
        return file_store_system_error();
    }
    int32_t end = os_file_seek(file, 0, kFileSeekEnd);
    if (end < 0) {
        return file_store_system_error();
    }
    if (os_file_seek(file, position, kFileSeekStart) < 0) {
        return file_store_system_error();
    }
    return end;
}

uint32_t file_commit(int32_t file) {
    if (!file_require_started()) {
        return kFileNotStarted;
    }
    if (os_file_commit(file) < 0) {
        // The helper itself returns -1, so the mapped code is fetched from the slot it has just
        // filled.
        file_store_system_error();
        return file_last_error();
    }
    return kPlatOk;
}

uint32_t file_close(int32_t file) {
    if (!file_require_started()) {
        return kFileNotStarted;
    }
    if (os_file_close(file) < 0) {
        file_store_system_error();
        return file_last_error();
    }
    return kPlatOk;
}

// A failure here overwrites the slot. A caller cleaning up after an earlier error must store that
// error again afterwards, as file_copy does.
void file_delete(const char* path) {
    if (!file_require_started()) {
        return;
    }
    FilePath converted;
    if (!file_convert_path(path, &converted)) {
        return;
    }
    int32_t result = converted.kind == kFilePlatformNt ? os_file_unlink_wide(converted.wide)
                                                       : os_file_unlink(converted.narrow);
    if (result < 0) {
        file_store_system_error();
    }
}

// False also covers a stopped layer, an unconvertible path and any other system failure;
// file_last_error tells these apart from kFileNotFound.
bool file_exists(const char* path) {
    if (!file_require_started()) {
        return false;
    }
    FilePath converted;
    if (!file_convert_path(path, &converted)) {
        return false;
    }
    int32_t result = converted.kind == kFilePlatformNt ? os_file_exists_wide(converted.wide)
                                                       : os_file_exists(converted.narrow);
    if (result < 0) {
        file_store_system_error();
        return false;
    }
    return true;
}

int32_t file_status(const char* path) {
    if (!file_require_started()) {
        return -1;
    }
    FilePath converted;
    if (!file_convert_path(path, &converted)) {
        return -1;
    }
    OsFileInfo info;
    int32_t result = converted.kind == kFilePlatformNt ? os_file_stat_wide(converted.wide, &info)
                                                       : os_file_stat(converted.narrow, &info);
    if (result < 0) {
        return file_store_system_error();
    }
    // Callers take a negative value as failure, so the permission bits have to stay clear of the
    // sign bit.
    return static_cast<int32_t>(info.permission);
}

uint32_t file_set_mode(const char* path, uint32_t permission) {
    if (!file_require_started()) {
        return kFileNotStarted;
    }
    FilePath converted;
    if (!file_convert_path(path, &converted)) {
        return file_last_error();
    }
    int32_t result = converted.kind == kFilePlatformNt
                         ? os_file_chmod_wide(converted.wide, permission)
                         : os_file_chmod(converted.narrow, permission);
    if (result < 0) {
        file_store_system_error();
        return file_last_error();
    }
    return kPlatOk;
}
