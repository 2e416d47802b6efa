// Small operations on the wide texts and BSTRs the manager handles.
#pragma once

#include <cstdint>

#include "platform/com/bstr.h"

uint32_t wide_length(const char16_t* text);
/* Units of text before its terminator; 0 for null. */

bool wide_equal_nocase(const char16_t* a, const char16_t* b);
/* Equal apart from the letter case of A-Z, as the system compares file names and unit words. */

BSTR bstr_concat(const char16_t* a, const char16_t* b, const char16_t* c = nullptr);
/* The parts one after the other in a new BSTR; null when memory runs out. */
