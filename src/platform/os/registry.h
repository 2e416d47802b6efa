// The current user's registry (RegOpenKeyExA / RegQueryValueExA / RegCloseKey). On POSIX it is
// a text file in the .reg export form, read afresh on every open:
//   [HKEY_CURRENT_USER\Software\Murlowick]
//   "sonotype_sdk_logging"=dword:00000001
//   "opaque_override_url"="http://host/path"      (\\ and \" escapes)
// found at $ZELT_REGISTRY, else $XDG_CONFIG_HOME/murlowick/registry.reg, else
// ~/.config/murlowick/registry.reg. A missing, unreadable or malformed file holds no keys; a
// malformed line is skipped and the rest still read.
#pragma once

#include <cstdint>

#include "platform/checked.h"

struct OsRegKeyTag;
using OsRegKey = OsRegKeyTag*;

// Results, with the values of the Windows error codes the callers compare with.
inline constexpr int32_t kRegOk = 0;                 // ERROR_SUCCESS
inline constexpr int32_t kRegNotFound = 2;           // ERROR_FILE_NOT_FOUND: no such key or value
inline constexpr int32_t kRegInvalidHandle = 6;      // ERROR_INVALID_HANDLE
inline constexpr int32_t kRegNoMemory = 8;           // ERROR_NOT_ENOUGH_MEMORY
inline constexpr int32_t kRegInvalidParameter = 87;  // ERROR_INVALID_PARAMETER
inline constexpr int32_t kRegMoreData = 234;         // ERROR_MORE_DATA: the buffer is too small

// Value types.
inline constexpr uint32_t kRegTypeNone = 0;    // REG_NONE
inline constexpr uint32_t kRegTypeString = 1;  // REG_SZ
inline constexpr uint32_t kRegTypeDword = 4;   // REG_DWORD

// Access rights; only reading is offered.
inline constexpr uint32_t kRegKeyRead = 0x20019;  // KEY_READ

OsRegKey os_reg_current_user();
/* The predefined root HKEY_CURRENT_USER; closing it does nothing. */

WOM_WUR int32_t os_reg_open_key(OsRegKey parent, const char* subkey, uint32_t options,
                                uint32_t access, OsRegKey* result);
/* Opens a subkey of the current user ("Software\\Murlowick"). On success *result is the caller's to
   close with os_reg_close_key; kRegNotFound when the file has no such section. Section names
   compare without regard to ASCII case, as Windows keys do. kRegInvalidParameter for a null result,
   kRegInvalidHandle for a null parent, kRegNoMemory, else kRegOk; on Windows also the system's own
   error numbers. */
WOM_WUR int32_t os_reg_query_value(OsRegKey key, const char* name, uint32_t* type, uint8_t* data,
                                   uint32_t* size);
/* Reads a value (null or "" names the default value "@"). *type gets the type when type is not
   null. With data null, *size gets the size needed. Otherwise *size holds the buffer's size on
   entry and the data's size on return; kRegMoreData when it does not fit, with nothing written to
   data. A string's size counts its terminating zero; a dword is 4 bytes. kRegInvalidHandle for a
   null key, kRegInvalidParameter for data without size, kRegNotFound, kRegMoreData, else kRegOk. */
WOM_WUR int32_t os_reg_close_key(OsRegKey key);
/* Frees a key from os_reg_open_key; null and the predefined root are ignored. kRegOk, or (on
   Windows) the system's error for a key it will not close. */

#if defined(WOM_TEST_HOOKS) && !defined(_WIN32)
WOM_WUR int32_t os_reg_test_open_text(const char* text, uint32_t length, const char* subkey,
                                      OsRegKey* result);
/* os_reg_open_key of the current user's subkey, with length bytes of text (any bytes) read as
   the registry file instead of the file itself, for the parser's fuzz target and tests. The
   codes of os_reg_open_key; kRegInvalidParameter for a null text with a length. */
#endif
