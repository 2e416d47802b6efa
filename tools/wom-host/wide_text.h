// UTF-8 and the host kit's UTF-16 texts, both ways.
#pragma once

#include <string>

#include "platform/text.h"

// text as UTF-16, malformed bytes becoming U+FFFD; empty for an empty text or when memory runs
// out.
inline std::u16string to_utf16(const std::string& text) {
    char16_t* wide = text_utf8_to_wide(text.c_str());
    std::u16string out = wide != nullptr ? std::u16string(wide) : std::u16string();
    text_free(&wide);
    return out;
}

// text as UTF-8 up to its first zero character; empty for an empty text or when memory runs
// out.
inline std::string to_utf8(const std::u16string& text) {
    char* narrow = text_wide_to_utf8(text.c_str());
    std::string out = narrow != nullptr ? std::string(narrow) : std::string();
    text_free(&narrow);
    return out;
}
