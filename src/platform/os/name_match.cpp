/*
 * Tests a whole UTF-16 name against a wildcard pattern in one loop, without recursion; a null
 * argument matches nothing.
 */
#include "platform/os/dirsearch.h"

namespace {

char16_t fold(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

}  // namespace

bool os_name_matches(const char16_t* name, const char16_t* pattern) {
    if (name == nullptr || pattern == nullptr) {
        return false;
    }
    // Greedy matching with one backtrack point: the last * seen.
    const char16_t* star = nullptr;
    const char16_t* resume = nullptr;
    while (*name != 0) {
        if (*pattern == u'*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == u'?' || (*pattern != 0 && fold(*pattern) == fold(*name))) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            // The last star takes one more unit: with "aab" against "*ab", b fails on the second
            // a, so matching restarts there.
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == u'*') {
        ++pattern;
    }
    return *pattern == 0;
}
