// Directory search (FindFirstFileW / FindNextFileW / FindClose): the regular files of one
// directory whose names match a pattern with * and ?, without regard to ASCII case. Names come
// sorted bytewise by their system form, so every scan of a directory sees the same order.
#pragma once

#include <cstdint>

// Longest name returned, plus its terminator (MAX_PATH); longer names are passed over.
inline constexpr uint32_t kOsFindNameCapacity = 260;

struct OsFindData {
    char16_t name[kOsFindNameCapacity];  // file name only, without the directory
};

struct OsFindTag;
using OsFind = OsFindTag*;

OsFind os_find_first(const char16_t* pattern, OsFindData* data);
/* The pattern is a path whose last part holds the wildcards ("dir/zelt*.so"; no directory means the
   current one). Null when the directory cannot be read or nothing matches; otherwise the first
   match is in *data and the search is the caller's to end with os_find_close. */
bool os_find_next(OsFind search, OsFindData* data);
/* The next match in *data; false when there is none left. */
void os_find_close(OsFind search);
/* Null is ignored. */
bool os_name_matches(const char16_t* name, const char16_t* pattern);
/* The matching rule on its own: * any run, ? one unit, ASCII letters without regard to case. */
