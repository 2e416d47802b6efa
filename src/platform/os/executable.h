// Where the running program's file is, so it can find what was installed beside it.
#pragma once

#include <cstdint>

bool os_executable_path(char* path, uint32_t room);
/* The running program's file as an absolute UTF-8 path, terminated, in path (room bytes). False
   when the system will not tell or room is too small; path is then empty when room > 0. */
