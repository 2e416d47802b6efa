// The tree's codes in words. The names come from every area's error header when the tree is
// built, so a code added to a header is named with no further step. For the tools and for test
// failure output; the module's own log lines keep printing codes as numbers.
#pragma once

#include <cstdint>

const char* code_name(uint32_t code);
/* The name a header gives code ("kNetTimeout"); the names of areas that share the value are
   joined by " or " ("kSvcNoMemory or kXmlFileNoMemory"). Null for 0 (success) and for a value
   no header declares. The text is static. */

struct CodeText {
    char text[128];
};
CodeText code_text(uint32_t code);
/* code for a reader, in a record of its own: "kNetTimeout (0x90080127)", "0 (success)", or
   "0x90089999 (no name)" for a value no header declares. Always terminated. */
