// Result codes of the XML library. 0 is success; everything else is 0x90MMCCCC with the
// library's own area (0x03), the render buffer's area (0x0A) and, for loading and saving
// files, the area of the protocol code that calls them (0x17).
#pragma once

#include <cstdint>

inline constexpr uint32_t kXmlOk = 0;

inline constexpr uint32_t kXmlNoMemory = 0x90030001;
inline constexpr uint32_t kXmlNotFound = 0x90030002;
inline constexpr uint32_t kXmlBadArgument = 0x90030004;

// Parsing.
inline constexpr uint32_t kXmlMalformed = 0x90030361;
inline constexpr uint32_t kXmlBadCharacter = 0x90030362;
inline constexpr uint32_t kXmlTruncated = 0x90030363;

// The render buffer.
inline constexpr uint32_t kXmlBufferNoMemory = 0x900a0001;
inline constexpr uint32_t kXmlBufferBadArgument = 0x900a0004;

// Loading and saving files; the file layer's own codes (area 0x11) are passed on as they are.
inline constexpr uint32_t kXmlFileNoMemory = 0x90170001;
inline constexpr uint32_t kXmlFileBadArgument = 0x90170004;
