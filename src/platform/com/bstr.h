// BSTR and its functions (SysAllocString and friends, VarBstrCmp). A BSTR points at UTF-16
// text with its byte length in the 32 bits before it and a zero unit after it; null is a valid
// BSTR and reads as empty.
#pragma once

#include <cstdint>

#include "platform/com/hresult.h"
#include "zelt/com.h"

// BSTR itself is the SDK's (zelt/com.h).

#ifdef _WIN32

// The system's BSTR functions (oleaut32) and VarBstrCmp, which compares in the given locale.
// Their texts are wchar_t, the module's char16_t: the same 16-bit units, so the allocating
// calls take the module's texts through these wrappers (which also carry the test hooks);
// the names stay the system's, so the same code builds on both systems.
#include <oleauto.h>

BSTR wom_sys_alloc_string(const char16_t* text);
/* A copy of the zero-terminated text; null for a null text or no memory. */
BSTR wom_sys_alloc_string_len(const char16_t* text, uint32_t length);
/* length units copied from text, or left unset (but terminated) when text is null; null when
   memory runs out or the length is beyond what the system allocates. */
void wom_sys_free_string(BSTR text);
/* Null is ignored. */
#define SysAllocString wom_sys_alloc_string
#define SysAllocStringLen wom_sys_alloc_string_len
#define SysFreeString wom_sys_free_string

#else

inline constexpr HRESULT VARCMP_LT = 0;
inline constexpr HRESULT VARCMP_EQ = 1;
inline constexpr HRESULT VARCMP_GT = 2;
inline constexpr HRESULT VARCMP_NULL = 3;

inline constexpr uint32_t LOCALE_USER_DEFAULT = 0x0400;

BSTR SysAllocString(const char16_t* text);
/* A copy of the zero-terminated text; null for a null text or no memory. */
BSTR SysAllocStringLen(const char16_t* text, uint32_t length);
/* length units copied from text, or left unset (but terminated) when text is null; null when
   memory runs out or the byte length would not fit in 32 bits. */
void SysFreeString(BSTR text);
/* Null is ignored. */
uint32_t SysStringLen(BSTR text);
/* Units, 0 for null. */
uint32_t SysStringByteLen(BSTR text);
/* Bytes without the terminator, 0 for null. */
HRESULT VarBstrCmp(BSTR left, BSTR right, uint32_t locale, uint32_t flags);
/* Case-sensitive comparison of the code units, whole lengths (embedded zeros count); a null
   BSTR equals an empty one. VARCMP_LT, VARCMP_EQ or VARCMP_GT; locale and flags are not used. */

#endif  // _WIN32

// The text of a BSTR as the module's 16-bit units (null stays null).
inline const char16_t* bstr_chars(BSTR text) {
    return reinterpret_cast<const char16_t*>(text);
}

#ifdef WOM_TEST_HOOKS
void com_test_fail_bstr_allocation(uint32_t n, bool every_after);
/* Failure injection for tests: the n-th BSTR allocation from now fails (1 = the next one);
   with every_after, all later ones too. 0 clears it. */
int32_t com_test_live_bstrs();
/* BSTRs allocated and not yet freed. */
#endif
