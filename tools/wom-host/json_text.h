// Just enough JSON for wom-host's reports: quoted, escaped texts that are valid UTF-8 whatever
// bytes they came from.
#pragma once

#include <cstdio>
#include <string>

#include "platform/utf_convert.h"

// Whether the bytes are well-formed UTF-8 throughout.
inline bool is_utf8(const std::string& text) {
    std::u16string ignored;
    return plat_utf8_to_utf16(text.data(), text.size(), &ignored);
}

// The text with each byte that is not part of well-formed UTF-8 replaced by U+FFFD; "?" when
// memory runs out.
inline std::string utf8_replacing(const std::string& text) {
    if (is_utf8(text)) {
        return text;
    }
    std::u16string wide;
    std::string out;
    if (!plat_utf8_append_lossy(text.c_str(), &wide) || !plat_utf16_to_utf8(wide.c_str(), &out)) {
        return "?";
    }
    return out;
}

// The bytes as lower-case hexadecimal, for a name JSON cannot carry as it is.
inline std::string hex_bytes(const std::string& text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += kDigits[c >> 4];
        out += kDigits[c & 0xF];
    }
    return out;
}

// raw as a JSON string, quotes included: utf8_replacing's text with the quote, the backslash
// and every control character escaped.
inline std::string json_quote(const std::string& raw) {
    std::string out = "\"";
    for (unsigned char c : utf8_replacing(raw)) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}
