// The C run-time's low-level file calls, behind one seam. Every call returns -1 on failure and
// leaves a C error number (ENOENT, EBADF, EACCES, EEXIST, EINVAL, EMFILE, ENOSPC, ...) for
// os_file_error. Open flags and permissions are the bits below, which the file layer (file_layer.h)
// shares, so callers never see a system header. Files are always opened untranslated. The _wide
// forms take UTF-16 paths, as the NT-family systems' file functions do.
#pragma once

#include <cstdint>

#include "platform/checked.h"

inline constexpr uint16_t kFileOpenRead = 0x0001;
inline constexpr uint16_t kFileOpenWrite = 0x0002;
inline constexpr uint16_t kFileOpenReadWrite = 0x0004;
inline constexpr uint16_t kFileOpenAppend = 0x0008;
inline constexpr uint16_t kFileOpenCreate = 0x0100;
inline constexpr uint16_t kFileOpenTruncate = 0x0200;
inline constexpr uint16_t kFileOpenExclusive = 0x0400;

inline constexpr uint32_t kFilePermRead = 0x1;
inline constexpr uint32_t kFilePermWrite = 0x2;
// A file the call creates is its owner's alone (POSIX 0600 or 0400, whatever the umask lets
// others have); Windows files have no such bits, and the flag changes nothing there.
inline constexpr uint32_t kFilePermOwnerOnly = 0x4;

inline constexpr int32_t kFileSeekStart = 0;
inline constexpr int32_t kFileSeekCurrent = 1;
inline constexpr int32_t kFileSeekEnd = 2;

struct OsFileInfo {
    uint32_t permission;  // kFilePermRead / kFilePermWrite of the owner
    uint64_t size;
    bool directory;
};

int os_file_error();
/* The C error number the calling thread's last failed call of this seam left. */

WOM_WUR int32_t os_file_open(const char* path, uint16_t flags, uint32_t permission);
/* Opens path with the kFileOpen* flags; permission applies when the call creates the file. The new
   descriptor, the caller's to close with os_file_close, or -1. */
WOM_WUR int32_t os_file_open_wide(const char16_t* path, uint16_t flags, uint32_t permission);
/* As os_file_open with a UTF-16 path; -1 also when the path cannot be represented here. */
WOM_WUR int32_t os_file_read(int32_t file, void* buffer, uint32_t count);
/* Reads at most count bytes into the caller's buffer: the number read (0 at the end), or -1. */
WOM_WUR int32_t os_file_write(int32_t file, const void* buffer, uint32_t count);
/* Writes all of count or fails, as the run-time's write does on a full device. count, or -1. */
WOM_WUR int32_t os_file_seek(int32_t file, int32_t offset, int32_t origin);
/* Moves to offset from the kFileSeek* origin: the new position, or -1. Refuses (position unchanged)
   a result that a 32-bit position cannot hold. */
WOM_WUR int32_t os_file_commit(int32_t file);
/* Flushes the file to the device: 0, or -1. */
WOM_WUR int32_t os_file_close(int32_t file);
/* Releases the descriptor, even when the close reports a failure: 0, or -1. */

WOM_WUR int32_t os_file_unlink(const char* path);
/* Removes the file at path: 0, or -1. */
WOM_WUR int32_t os_file_unlink_wide(const char16_t* path);
/* As os_file_unlink with a UTF-16 path. */
WOM_WUR int32_t os_file_exists(const char* path);
/* 0 when something exists at the path. */
WOM_WUR int32_t os_file_exists_wide(const char16_t* path);
/* As os_file_exists with a UTF-16 path. */
WOM_WUR int32_t os_file_stat(const char* path, OsFileInfo* info);
/* Fills the caller's *info for path: 0, or -1 (EINVAL for a null path or info). */
WOM_WUR int32_t os_file_stat_wide(const char16_t* path, OsFileInfo* info);
/* As os_file_stat with a UTF-16 path. */
WOM_WUR int32_t os_file_chmod(const char* path, uint32_t permission);
/* With kFilePermWrite the file becomes writable, without it read-only. */
WOM_WUR int32_t os_file_chmod_wide(const char16_t* path, uint32_t permission);
/* As os_file_chmod with a UTF-16 path. */
