// Shared inside the file layer: the last-error slot, the started test, the path conversions
// with their UTF-8 decoder, and the map of the run-time's error numbers.
#pragma once

#include <cstdint>

#include "platform/checked.h"
#include "platform/file_layer.h"

inline constexpr uint8_t kFilePlatformNt = 1;
inline constexpr uint8_t kFilePlatformOther = 2;

// Converted paths are bounded to 261 UTF-16 units or 522 bytes, terminator included.
inline constexpr uint32_t kFilePathRoomBytes = 522;

uint32_t file_store_error(uint32_t code);
/* Stores code in the last-error slot and returns it. */
int32_t file_store_system_error();
/* Stores the mapped code of the run-time's current error number; returns -1. */
bool file_require_started();
/* False (with kFileNotStarted stored) while the layer is not started. */
uint8_t file_platform_kind();
/* kFilePlatformNt or kFilePlatformOther, as file_layer_init (or a test) chose. */

WOM_WUR uint32_t file_map_system_error(int error_number);
/* The module's code for a C run-time error number; kFileSystemFailure for one not listed. */

WOM_WUR uint32_t utf8_to_utf16(const char* bytes, uint32_t length, char16_t* output,
                               uint32_t room_bytes, uint32_t* produced);
/* Decodes exactly length bytes of one- to three-byte UTF-8 into UTF-16 units plus a
   terminator, into the caller's output of room_bytes bytes; with a null output only the size
   is computed. *produced, when given, receives the bytes needed, terminator included.
   kFileBadArgument for null bytes with a length or malformed UTF-8 (four-byte forms
   included), kFileNoSpace when output is too small (its contents are then undefined), else 0. */
WOM_WUR uint32_t path_utf8_to_wide(const char* path, char16_t* output);
/* path as UTF-16 into output, which has room for kFilePathRoomBytes bytes. kFileBadPath for a
   null argument, a path that does not decode, is too long or holds an encoded NUL; else 0. */
WOM_WUR uint32_t path_utf8_to_ansi(const char* path, char* output);
/* path in the system's ANSI code page into output (room for kFilePathRoomBytes bytes), for
   systems other than NT-family. kFileBadPath as above, or when a character has no form in the
   code page; else 0. */

// A path in the form the current platform kind's file functions take.
struct FilePath {
    uint8_t kind;
    char16_t wide[kFilePathRoomBytes / 2];
    char narrow[kFilePathRoomBytes];
};
bool file_convert_path(const char* path, FilePath* converted);
/* Converts path into *converted for the current platform kind. False (with the code stored)
   when it cannot be converted. */
