// The system's directory separator, for joining a directory and a file name in wide paths.
#pragma once

#ifdef _WIN32
inline constexpr char16_t kOsPathSeparator = u'\\';
#else
inline constexpr char16_t kOsPathSeparator = u'/';
#endif
