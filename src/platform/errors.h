// Error codes of the memory layer (area 0x10) and the file layer (area 0x11).
#pragma once

#include <cstdint>

inline constexpr uint32_t kPlatOk = 0;

// The low byte repeats across areas: 05 is already started and 06 not started in both layers, so
// compare whole codes.
inline constexpr uint32_t kMemAlreadyStarted = 0x90100005;
inline constexpr uint32_t kMemNotStarted = 0x90100006;

inline constexpr uint32_t kFileBadArgument = 0x90110004;
inline constexpr uint32_t kFileAlreadyStarted = 0x90110005;
inline constexpr uint32_t kFileNotStarted = 0x90110006;
// Also the fallback of file_map_system_error for error numbers without an entry in its table.
inline constexpr uint32_t kFileSystemFailure = 0x90110009;
inline constexpr uint32_t kFileAccessDenied = 0x90110047;
inline constexpr uint32_t kFileNotFound = 0x90110048;
inline constexpr uint32_t kFileExists = 0x90110049;
inline constexpr uint32_t kFileNoSpace = 0x9011004a;
inline constexpr uint32_t kFileTooManyOpen = 0x9011004b;
inline constexpr uint32_t kFileBadDescriptor = 0x9011004c;
inline constexpr uint32_t kFileBadPath = 0x9011004d;
// Stored by file_convert_path when the platform kind is neither kFilePlatformNt nor
// kFilePlatformOther.
inline constexpr uint32_t kFileBadPlatformKind = 0x90110126;
