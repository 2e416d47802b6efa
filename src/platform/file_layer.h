// File access by UTF-8 path with the module's error codes. Failures return -1 (or a code) and
// leave their code in a process-wide last-error slot. Every operation refuses while the layer
// is not started; whoever uses it starts it with file_layer_init. A path is converted to the
// system's form (at most 260 characters) first; one that does not convert fails with
// kFileBadPath. The codes are the kFile* constants of platform/errors.h.
#pragma once

#include <cstdint>

// The open, permission and seek values are the file seam's, shared with the layer.
#include "platform/checked.h"
#include "platform/os/files.h"

WOM_WUR uint32_t file_layer_init();
/* Starts the layer and picks the path form of the system. kFileAlreadyStarted,
   kFileSystemFailure when the system version cannot be read, else 0. */
WOM_WUR uint32_t file_layer_shutdown();
/* Stops the layer. kFileNotStarted when not started, else 0. */
uint32_t file_last_error();
/* The code the last failing operation left, from any thread; 0 after file_layer_init. */

WOM_WUR int32_t file_open(const char* path, uint16_t flags);
/* Opens path with the kFileOpen* flags (a created file gets read and write permission). The
   descriptor, the caller's to close with file_close, or -1. */
WOM_WUR int32_t file_create(const char* path, uint16_t flags, uint32_t permission);
/* As file_open with kFileOpenCreate added and the kFilePerm* permission for a new file. */
WOM_WUR int32_t file_read(int32_t file, void* buffer, uint32_t count);
/* Reads up to count bytes into the caller's buffer: the number read (0 at the end), or -1. */
WOM_WUR int32_t file_write(int32_t file, const void* buffer, uint32_t count);
/* Writes count bytes from buffer: the number written, or -1 (kFileNoSpace on a full device). */
WOM_WUR int32_t file_seek(int32_t file, int32_t offset, int32_t origin);
/* Moves to offset from the kFileSeek* origin: the new position, or -1 (kFileNotFound for an
   unknown origin, position unchanged). */
WOM_WUR int32_t file_length(int32_t file);
/* The file's length in bytes, the position left where it was; -1 on failure. */
WOM_WUR uint32_t file_commit(int32_t file);
/* Flushes the file to the device. kFileNotStarted, the mapped error, else 0. */
WOM_WUR uint32_t file_close(int32_t file);
/* Closes the descriptor. kFileNotStarted, the mapped error (kFileBadDescriptor), else 0. */
void file_delete(const char* path);
/* Removes path; a failure only leaves its code in the last-error slot. */
bool file_exists(const char* path);
/* True when path names an existing file; false with the code stored otherwise. */
WOM_WUR int32_t file_status(const char* path);
/* The kFilePerm* permission bits of path, or -1. */
WOM_WUR uint32_t file_set_mode(const char* path, uint32_t permission);
/* Sets path's kFilePerm* permission. kFileNotStarted, kFileBadPath, the mapped error, else 0. */
WOM_WUR uint32_t file_copy(const char* source, const char* destination);
/* Copies source to a new file destination, which must not exist; a failed copy leaves no
   destination behind. kFileExists, the codes of the operations above, else 0. */

#ifdef WOM_TEST_HOOKS
void file_test_set_platform_kind(uint8_t kind);
/* Overrides the path form file_layer_init chose, until the next file_layer_init. */
#endif
