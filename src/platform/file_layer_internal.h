// Shared inside the file layer: the last-error slot, the started test and path conversion.
#pragma once

#include <cstdint>

#include "platform/file_layer.h"

inline constexpr uint8_t kFilePlatformNt = 1;
inline constexpr uint8_t kFilePlatformOther = 2;

// Stores code in the last-error slot and returns it.
uint32_t file_store_error(uint32_t code);
// Stores the mapped code of the run-time's current error number; returns -1.
int32_t file_store_system_error();
// False (with kFileNotStarted stored) while the layer is not started.
bool file_require_started();
uint8_t file_platform_kind();

// A path in the form the current platform kind's file functions take.
struct FilePath {
    uint8_t kind;
    char16_t wide[kFilePathRoomBytes / 2];
    char narrow[kFilePathRoomBytes];
};
// False (with the code stored) when the path cannot be converted.
bool file_convert_path(const char* path, FilePath* converted);
