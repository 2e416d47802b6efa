/*
 * File access by descriptor and by path over the C run-time's low-level calls, with narrow and
 * wide forms of the path functions. Failures return -1 and leave the reason in errno, which the
 * functions also set themselves for arguments they refuse. An open yields the descriptor that
 * read, write, seek and commit work on until close. Permissions are cut down to the read and write
 * bits in both directions.
 */
#include "platform/os/files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>

namespace {

int open_flags(uint16_t flags) {
    // Untranslated always: no line-end rewriting, no end-of-file byte.
    int result = _O_BINARY | _O_RDONLY;
    // Read-write wins over read, and read over write; with none of the three the file opens
    // read-only. Write, create and truncate together give _O_BINARY | _O_WRONLY | _O_CREAT |
    // _O_TRUNC.
    if (flags & kFileOpenReadWrite) {
        result = _O_BINARY | _O_RDWR;
    } else if (flags & kFileOpenRead) {
        result = _O_BINARY | _O_RDONLY;
    } else if (flags & kFileOpenWrite) {
        result = _O_BINARY | _O_WRONLY;
    }
    if (flags & kFileOpenAppend)
        result |= _O_APPEND;
    if (flags & kFileOpenCreate)
        result |= _O_CREAT;
    if (flags & kFileOpenTruncate)
        result |= _O_TRUNC;
    if (flags & kFileOpenExclusive)
        result |= _O_EXCL;
    return result;
}

// The run-time knows only the read-only attribute: a file is always readable.
int create_mode(uint32_t permission) {
    return _S_IREAD | ((permission & kFilePermWrite) ? _S_IWRITE : 0);
}

const wchar_t* system_path(const char16_t* path) {
    // wchar_t has 16 bits on Windows, so the same units are merely seen under another type.
    return reinterpret_cast<const wchar_t*>(path);
}

void fill_info(const struct _stat64& st, OsFileInfo* info) {
    info->permission = ((st.st_mode & _S_IREAD) ? kFilePermRead : 0) |
                       ((st.st_mode & _S_IWRITE) ? kFilePermWrite : 0);
    info->size = static_cast<uint64_t>(st.st_size);
    info->directory = (st.st_mode & _S_IFDIR) != 0;
}

}  // namespace

// Ask right after a failure and on the same thread: errno is kept per thread, and a later call may
// overwrite it.
int os_file_error() {
    return errno;
}

int32_t os_file_open(const char* path, uint16_t flags, uint32_t permission) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // The permission counts only when the call creates the file; an existing one keeps its
    // attribute.
    return _open(path, open_flags(flags), create_mode(permission));
}

int32_t os_file_open_wide(const char16_t* path, uint16_t flags, uint32_t permission) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return _wopen(system_path(path), open_flags(flags), create_mode(permission));
}

int32_t os_file_read(int32_t file, void* buffer, uint32_t count) {
    // The count comes back as a signed 32-bit number, so a larger one could not be reported. A
    // null buffer passes only with count 0.
    if ((buffer == nullptr && count != 0) || count > INT32_MAX) {
        errno = EINVAL;
        return -1;
    }
    // May return fewer bytes than asked for, and 0 at the end of the file.
    return _read(file, buffer, count);
}

int32_t os_file_write(int32_t file, const void* buffer, uint32_t count) {
    if ((buffer == nullptr && count != 0) || count > INT32_MAX) {
        errno = EINVAL;
        return -1;
    }
    const char* bytes = static_cast<const char*>(buffer);
    if (count == 0) {
        // Still goes to the run-time, so a bad descriptor is reported even when there is nothing
        // to write.
        return _write(file, bytes, 0) < 0 ? -1 : 0;
    }
    uint32_t done = 0;
    // Goes on after short writes until all is out. If a later round fails the result is -1, though
    // the earlier bytes are already written.
    while (done < count) {
        int n = _write(file, bytes + done, count - done);
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            // Without this exit a write that makes no progress would loop forever; it is reported
            // as a full disk.
            errno = ENOSPC;
            return -1;
        }
        done += static_cast<uint32_t>(n);
    }
    return static_cast<int32_t>(done);
}

int32_t os_file_seek(int32_t file, int32_t offset, int32_t origin) {
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence < 0) {
        errno = EINVAL;
        return -1;
    }
    // 64-bit positions underneath, so a result past 2 GiB is seen and refused, not wrapped.
    __int64 before = _lseeki64(file, 0, SEEK_CUR);
    // The starting position is needed for the way back below; a descriptor that cannot tell it
    // fails here, before anything moves.
    if (before < 0) {
        return -1;
    }
    __int64 after = _lseeki64(file, offset, whence);
    if (after < 0) {
        return -1;
    }
    if (after > INT32_MAX) {
        // A refused seek leaves the position as it was. From 10, moving 2147483647 on from the
        // current position reaches 2147483657, over the limit, so it returns to 10. errno is set
        // after this call, which could change it.
        _lseeki64(file, before, SEEK_SET);
        errno = EINVAL;
        return -1;
    }
    return static_cast<int32_t>(after);
}

int32_t os_file_commit(int32_t file) {
    return _commit(file) == 0 ? 0 : -1;
}

int32_t os_file_close(int32_t file) {
    return _close(file) == 0 ? 0 : -1;
}

int32_t os_file_unlink(const char* path) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return _unlink(path) == 0 ? 0 : -1;
}

int32_t os_file_unlink_wide(const char16_t* path) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return _wunlink(system_path(path)) == 0 ? 0 : -1;
}

int32_t os_file_exists(const char* path) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // Mode 0 asks for existence only, so a directory or a read-only file passes too.
    return _access(path, 0) == 0 ? 0 : -1;
}

int32_t os_file_exists_wide(const char16_t* path) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return _waccess(system_path(path), 0) == 0 ? 0 : -1;
}

int32_t os_file_stat(const char* path, OsFileInfo* info) {
    if (path == nullptr || info == nullptr) {
        errno = EINVAL;
        return -1;
    }
    struct _stat64 st;
    // On failure the caller's info is left as it was.
    if (_stat64(path, &st) != 0) {
        return -1;
    }
    fill_info(st, info);
    return 0;
}

int32_t os_file_stat_wide(const char16_t* path, OsFileInfo* info) {
    if (path == nullptr || info == nullptr) {
        errno = EINVAL;
        return -1;
    }
    struct _stat64 st;
    if (_wstat64(system_path(path), &st) != 0) {
        return -1;
    }
    fill_info(st, info);
    return 0;
}

int32_t os_file_chmod(const char* path, uint32_t permission) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // Only the write bit has an effect: without it the file becomes read-only.
    return _chmod(path, create_mode(permission)) == 0 ? 0 : -1;
}

int32_t os_file_chmod_wide(const char16_t* path, uint32_t permission) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return _wchmod(system_path(path), create_mode(permission)) == 0 ? 0 : -1;
}
