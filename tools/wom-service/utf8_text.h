// Whether stored bytes are UTF-8, for the forms that must be (JSON, XML, a web page): the
// service stores payloads exactly as they arrived, which need not be.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

size_t utf8_sequence_length(std::string_view bytes, size_t at);
/* The length of the well-formed UTF-8 sequence at bytes[at] (1 to 4), or 0 when the bytes
   there are not one (overlong, a surrogate, past U+10FFFF, cut short, a stray continuation). */
bool utf8_valid(std::string_view bytes);
/* Whether all of bytes is well-formed UTF-8. */
std::string utf8_lossy(std::string_view bytes);
/* bytes with every byte that is not part of a well-formed sequence replaced by U+FFFD. */
