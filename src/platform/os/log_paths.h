// The directory separator the log puts between the plug-in directory and its file name.
#pragma once

#ifdef _WIN32
inline constexpr char16_t kOsLogPathSeparator = u'\\';
#else
inline constexpr char16_t kOsLogPathSeparator = u'/';
#endif
