// Standard Base64 (the "+/" alphabet with "=" padding) for the proxy authorisation line.
#pragma once

#include <cstdint>

#include "platform/checked.h"

WOM_WUR uint32_t base64_encode(const uint8_t* bytes, uint32_t length, char** text,
                               uint32_t* text_length, bool with_terminator);
/* A new text (plat_free, the caller's) and its exact length; with_terminator adds a zero
   after it. kBase64BadArgument for a null argument, kBase64NoMemory, else kNetOk. */
