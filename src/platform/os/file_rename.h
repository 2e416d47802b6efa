// Renaming a file by wide paths (_wrename); the log archives its file with it.
#pragma once

#include <cstdint>

#include "platform/checked.h"

WOM_WUR int32_t os_file_rename_wide(const char16_t* from, const char16_t* to);
/* 0 on success, -1 on failure (nothing renamed). Never replaces a file already at `to`, as
   the Windows run-time refuses to. */
