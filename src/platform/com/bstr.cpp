#include "platform/com/bstr.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

// On POSIX the BSTR heap is the C heap, not the memory layer: BSTRs cross to the host and must
// stay usable whether or not the memory layer is started. On Windows it is the system's.

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);

#ifdef WOM_TEST_HOOKS
std::atomic<uint32_t> fail_countdown{0};
std::atomic<bool> fail_every_after{false};
std::atomic<int32_t> live{0};

bool injected_failure() {
    if (fail_every_after.load() && fail_countdown.load() == 0) {
        return true;
    }
    uint32_t now = fail_countdown.load();
    while (now > 0) {
        if (fail_countdown.compare_exchange_weak(now, now - 1)) {
            return now == 1;
        }
    }
    return false;
}
#endif

#ifndef _WIN32
uint32_t* header_of(BSTR text) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(text) - kPrefix);
}
#endif

// The units before text's terminator; false for null text or more than a BSTR can hold.
bool unit_count(const char16_t* text, uint32_t* count) {
    if (text == nullptr) {
        return false;
    }
    uint64_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    if (length > UINT32_MAX) {
        return false;
    }
    *count = static_cast<uint32_t>(length);
    return true;
}

}  // namespace

#ifdef WOM_TEST_HOOKS
void com_test_fail_bstr_allocation(uint32_t n, bool every_after) {
    fail_every_after.store(n != 0 && every_after);
    fail_countdown.store(n);
}

int32_t com_test_live_bstrs() {
    return live.load();
}
#endif

#ifdef _WIN32

// The macros of bstr.h name these wrappers; here the system's own functions are meant.
#undef SysAllocString
#undef SysAllocStringLen
#undef SysFreeString

BSTR wom_sys_alloc_string_len(const char16_t* text, uint32_t length) {
    // The system takes an unsigned int of units and fails for what it cannot allocate; a
    // length whose bytes would not fit in 32 bits is refused here first, as on POSIX.
    if (static_cast<uint64_t>(length) * sizeof(char16_t) >
        UINT32_MAX - kPrefix - sizeof(char16_t)) {
        return nullptr;
    }
#ifdef WOM_TEST_HOOKS
    if (injected_failure()) {
        return nullptr;
    }
#endif
    BSTR made = ::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text), length);
#ifdef WOM_TEST_HOOKS
    if (made != nullptr) {
        live.fetch_add(1);
    }
#endif
    return made;
}

BSTR wom_sys_alloc_string(const char16_t* text) {
    uint32_t length = 0;
    if (!unit_count(text, &length)) {
        return nullptr;
    }
    return wom_sys_alloc_string_len(text, length);
}

void wom_sys_free_string(BSTR text) {
    if (text == nullptr) {
        return;
    }
#ifdef WOM_TEST_HOOKS
    live.fetch_sub(1);
#endif
    ::SysFreeString(text);
}

#else

BSTR SysAllocStringLen(const char16_t* text, uint32_t length) {
    // Byte length, terminator and prefix in 64 bits first: the 32-bit build must not wrap.
    uint64_t bytes = static_cast<uint64_t>(length) * sizeof(char16_t);
    if (bytes > UINT32_MAX - kPrefix - sizeof(char16_t) || bytes + kPrefix + 2 > SIZE_MAX) {
        return nullptr;
    }
#ifdef WOM_TEST_HOOKS
    if (injected_failure()) {
        return nullptr;
    }
#endif
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + sizeof(char16_t)));
    if (block == nullptr) {
        return nullptr;
    }
    auto byte_length = static_cast<uint32_t>(bytes);
    std::memcpy(block, &byte_length, kPrefix);
    auto* units = reinterpret_cast<char16_t*>(block + kPrefix);
    if (text != nullptr) {
        std::memcpy(units, text, bytes);
    }
    units[length] = 0;
#ifdef WOM_TEST_HOOKS
    live.fetch_add(1);
#endif
    return units;
}

BSTR SysAllocString(const char16_t* text) {
    uint32_t length = 0;
    if (!unit_count(text, &length)) {
        return nullptr;
    }
    return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
    if (text == nullptr) {
        return;
    }
#ifdef WOM_TEST_HOOKS
    live.fetch_sub(1);
#endif
    std::free(header_of(text));
}

uint32_t SysStringByteLen(BSTR text) {
    if (text == nullptr) {
        return 0;
    }
    uint32_t bytes;
    std::memcpy(&bytes, header_of(text), kPrefix);
    return bytes;
}

uint32_t SysStringLen(BSTR text) {
    return SysStringByteLen(text) / sizeof(char16_t);
}

HRESULT VarBstrCmp(BSTR left, BSTR right, uint32_t /*locale*/, uint32_t /*flags*/) {
    uint32_t left_length = SysStringLen(left);
    uint32_t right_length = SysStringLen(right);
    uint32_t common = left_length < right_length ? left_length : right_length;
    for (uint32_t i = 0; i < common; ++i) {
        if (left[i] != right[i]) {
            return left[i] < right[i] ? VARCMP_LT : VARCMP_GT;
        }
    }
    if (left_length == right_length) {
        return VARCMP_EQ;
    }
    return left_length < right_length ? VARCMP_LT : VARCMP_GT;
}

#endif  // _WIN32
