// File access by UTF-8 path with the module's error codes. Failures return -1 (or a code) and
// leave their code in a process-wide last-error slot. Every operation refuses while the layer
// is not started; whoever uses it starts it with file_layer_init.
#pragma once

#include <cstdint>

// The open, permission and seek values are the file seam's, shared with the layer.
#include "platform/checked.h"
#include "platform/os/files.h"

// Converted paths are bounded to 261 UTF-16 units or 522 bytes, terminator included.
inline constexpr uint32_t kFilePathRoomBytes = 522;

WOM_WUR uint32_t file_layer_init();
WOM_WUR uint32_t file_layer_shutdown();
uint32_t file_last_error();

WOM_WUR int32_t file_open(const char* path, uint16_t flags);
WOM_WUR int32_t file_create(const char* path, uint16_t flags, uint32_t permission);
WOM_WUR int32_t file_read(int32_t file, void* buffer, uint32_t count);
WOM_WUR int32_t file_write(int32_t file, const void* buffer, uint32_t count);
WOM_WUR int32_t file_seek(int32_t file, int32_t offset, int32_t origin);
WOM_WUR int32_t file_length(int32_t file);
WOM_WUR uint32_t file_commit(int32_t file);
WOM_WUR uint32_t file_close(int32_t file);
void file_delete(const char* path);
bool file_exists(const char* path);
WOM_WUR int32_t file_status(const char* path);
WOM_WUR uint32_t file_set_mode(const char* path, uint32_t permission);
WOM_WUR uint32_t file_copy(const char* source, const char* destination);

// The UTF-8 decoder of the path conversion: decodes exactly length bytes into UTF-16 units
// plus a terminator; with a null output only the size is computed. produced receives the
// number of bytes, terminator included.
WOM_WUR uint32_t utf8_to_utf16(const char* bytes, uint32_t length, char16_t* output, uint32_t room_bytes,
                       uint32_t* produced);

// The path conversions the operations apply (the second one on systems other than NT-family):
// output has room for kFilePathRoomBytes bytes. 0, or kFileBadPath.
WOM_WUR uint32_t path_utf8_to_wide(const char* path, char16_t* output);
WOM_WUR uint32_t path_utf8_to_ansi(const char* path, char* output);

// The module's code for a C run-time error number.
WOM_WUR uint32_t file_map_system_error(int error_number);

#ifdef WOM_TEST_HOOKS
// Overrides the platform kind that file_layer_init chose, until the next file_layer_init.
void file_test_set_platform_kind(uint8_t kind);
#endif
