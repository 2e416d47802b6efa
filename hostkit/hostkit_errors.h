// Result codes of the host kit. Loading and saving a state file answer 0 or a code of the
// kit's own area (0x40), the XML library's or the file layer's, passed on as they are. The
// host objects answer HRESULTs; kHostKitNotFound is the one they add.
#pragma once

#include <cstdint>

#include "platform/com/hresult.h"

namespace hostkit {

inline constexpr uint32_t kHostKitOk = 0;

inline constexpr uint32_t kHostKitNoMemory = 0x90400001;
inline constexpr uint32_t kHostKitBadArgument = 0x90400004;
// Not a host state: another root, an unknown or repeated element, an unknown attribute.
inline constexpr uint32_t kHostStateMalformed = 0x90400361;
// A number attribute that is not a whole decimal (or, for flags, 0x hexadecimal) 32-bit value.
inline constexpr uint32_t kHostStateBadNumber = 0x90400362;
// Two discs with the same key.
inline constexpr uint32_t kHostStateDuplicateDisc = 0x90400363;

// HRESULT_FROM_WIN32(ERROR_NOT_FOUND): no list for that disc, no entry with that work order
// id and track.
inline constexpr HRESULT kHostKitNotFound = static_cast<HRESULT>(0x80070490u);

}  // namespace hostkit
