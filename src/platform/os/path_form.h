// How this system writes the paths the manager builds: the directory separator and the file
// pattern of the signature-generator plug-ins beside the module.
#pragma once

#ifdef _WIN32
inline constexpr char16_t kOsPathSeparator = u'\\';
inline constexpr char16_t kOsPluginPattern[] = u"zelt*.dll";
#else
inline constexpr char16_t kOsPathSeparator = u'/';
inline constexpr char16_t kOsPluginPattern[] = u"zelt*.so";
#endif
