// Standard Base64 (the "+/" alphabet with "=" padding) for the proxy authorisation line.
#pragma once

#include <cstdint>

#include "platform/checked.h"

// A new text (plat_free) and its exact length; with_terminator adds a zero after it.
WOM_WUR uint32_t base64_encode(const uint8_t* bytes, uint32_t length, char** text,
                               uint32_t* text_length, bool with_terminator);
