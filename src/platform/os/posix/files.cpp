#include "platform/os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/os/codepage.h"

namespace {

// Long enough for any path the system accepts.
constexpr int32_t kNarrowPathRoom = PATH_MAX;

// The NT-family wide calls have no POSIX twin; the wide path goes to UTF-8 and the narrow
// call. A path with a unit UTF-8 cannot carry would name some other file, so it is refused.
class NarrowPath {
  public:
    explicit NarrowPath(const char16_t* path) {
        if (path == nullptr) {
            errno = EINVAL;
            return;
        }
        bool replaced = false;
        int32_t n =
            os_wide_to_multibyte(kCodePageUtf8, path, -1, text_, kNarrowPathRoom, &replaced);
        if (n == 0) {
            errno = ENAMETOOLONG;
        } else if (replaced) {
            errno = EINVAL;
        } else {
            ok_ = true;
        }
    }
    const char* get() const { return ok_ ? text_ : nullptr; }

  private:
    char text_[kNarrowPathRoom];
    bool ok_ = false;
};

int open_flags(uint16_t flags) {
    int result = O_RDONLY;
    if (flags & kFileOpenReadWrite) {
        result = O_RDWR;
    } else if (flags & kFileOpenRead) {
        result = O_RDONLY;
    } else if (flags & kFileOpenWrite) {
        result = O_WRONLY;
    }
    if (flags & kFileOpenAppend)
        result |= O_APPEND;
    if (flags & kFileOpenCreate)
        result |= O_CREAT;
    if (flags & kFileOpenTruncate)
        result |= O_TRUNC;
    if (flags & kFileOpenExclusive)
        result |= O_EXCL;
    return result;
}

// The run-time this mirrors cannot make a file unreadable, so read access is always given;
// the umask then trims group and other as for any new file.
mode_t create_mode(uint32_t permission) {
    if (permission & kFilePermOwnerOnly) {
        return 0400 | ((permission & kFilePermWrite) ? 0200 : 0);
    }
    return 0444 | ((permission & kFilePermWrite) ? 0222 : 0);
}

}  // namespace

int os_file_error() {
    return errno;
}

int32_t os_file_open(const char* path, uint16_t flags, uint32_t permission) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    int fd;
    do {
        fd = ::open(path, open_flags(flags), create_mode(permission));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int32_t os_file_open_wide(const char16_t* path, uint16_t flags, uint32_t permission) {
    NarrowPath narrow(path);
    return narrow.get() ? os_file_open(narrow.get(), flags, permission) : -1;
}

int32_t os_file_read(int32_t file, void* buffer, uint32_t count) {
    if ((buffer == nullptr && count != 0) || count > INT32_MAX) {
        errno = EINVAL;
        return -1;
    }
    ssize_t n;
    do {
        n = ::read(file, buffer, count);
    } while (n < 0 && errno == EINTR);
    return static_cast<int32_t>(n);
}

int32_t os_file_write(int32_t file, const void* buffer, uint32_t count) {
    if ((buffer == nullptr && count != 0) || count > INT32_MAX) {
        errno = EINVAL;
        return -1;
    }
    const char* bytes = static_cast<const char*>(buffer);
    if (count == 0) {
        // Still asks the system, so a bad descriptor is reported.
        return ::write(file, bytes, 0) < 0 ? -1 : 0;
    }
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::write(file, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0) {
            // A device that takes nothing more is full.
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
    off_t before = ::lseek(file, 0, SEEK_CUR);
    if (before < 0) {
        return -1;
    }
    off_t after = ::lseek(file, offset, whence);
    if (after < 0) {
        return -1;
    }
    if (after > INT32_MAX) {
        ::lseek(file, before, SEEK_SET);
        errno = EINVAL;
        return -1;
    }
    return static_cast<int32_t>(after);
}

int32_t os_file_commit(int32_t file) {
    return ::fsync(file) == 0 ? 0 : -1;
}

int32_t os_file_close(int32_t file) {
    // A close interrupted by a signal has still released the descriptor on Linux, so it is
    // never retried.
    return ::close(file) == 0 ? 0 : -1;
}

int32_t os_file_unlink(const char* path) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return ::unlink(path) == 0 ? 0 : -1;
}

int32_t os_file_unlink_wide(const char16_t* path) {
    NarrowPath narrow(path);
    return narrow.get() ? os_file_unlink(narrow.get()) : -1;
}

int32_t os_file_exists(const char* path) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return ::access(path, F_OK) == 0 ? 0 : -1;
}

int32_t os_file_exists_wide(const char16_t* path) {
    NarrowPath narrow(path);
    return narrow.get() ? os_file_exists(narrow.get()) : -1;
}

int32_t os_file_stat(const char* path, OsFileInfo* info) {
    if (path == nullptr || info == nullptr) {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
    if (::stat(path, &st) != 0) {
        return -1;
    }
    info->permission = ((st.st_mode & S_IRUSR) ? kFilePermRead : 0) |
                       ((st.st_mode & S_IWUSR) ? kFilePermWrite : 0);
    info->size = static_cast<uint64_t>(st.st_size);
    info->directory = S_ISDIR(st.st_mode);
    return 0;
}

int32_t os_file_stat_wide(const char16_t* path, OsFileInfo* info) {
    NarrowPath narrow(path);
    return narrow.get() ? os_file_stat(narrow.get(), info) : -1;
}

int32_t os_file_chmod(const char* path, uint32_t permission) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
    if (::stat(path, &st) != 0) {
        return -1;
    }
    // Only the write bits follow the request, as with the read-only attribute this mirrors;
    // read access is never taken away.
    mode_t mode = st.st_mode & 07777 & ~static_cast<mode_t>(0222);
    if (permission & kFilePermWrite)
        mode |= S_IWUSR;
    if (permission & kFilePermRead)
        mode |= S_IRUSR;
    return ::chmod(path, mode) == 0 ? 0 : -1;
}

int32_t os_file_chmod_wide(const char16_t* path, uint32_t permission) {
    NarrowPath narrow(path);
    return narrow.get() ? os_file_chmod(narrow.get(), permission) : -1;
}
