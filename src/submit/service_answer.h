// The number the service said no with, read back from its answer as the upload kept it, so a
// host can be told what the service answered and not only the code the module made of it.
#pragma once

#include <cstdint>

int32_t submit_service_code(const char* response_text);
/* The CODE of an ERROR document, or of the first RESPONSE (the root itself, or a child of
   RESPONSES) whose CODE is not one of the plain successes 10000 to 10007. 0 for a null text, a
   text that does not parse, a CODE that is not a decimal number in 1..INT32_MAX, or an answer
   without such a CODE. */
