// The byte classes the XML scanners test, one table lookup instead of a chain of comparisons
// per byte.
#pragma once

#include <array>
#include <cstdint>

inline constexpr uint8_t kXmlNameByte = 1;   // 0-9, a-z, A-Z, _
inline constexpr uint8_t kXmlSpaceByte = 2;  // space, \t \n \v \f \r

// Builds kXmlByteClass at compile time.
constexpr std::array<uint8_t, 256> xml_make_byte_classes() {
    std::array<uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
            c == '_') {
            table[c] |= kXmlNameByte;
        }
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            table[c] |= kXmlSpaceByte;
        }
    }
    return table;
}

inline constexpr std::array<uint8_t, 256> kXmlByteClass = xml_make_byte_classes();

inline bool xml_is_name_byte(unsigned char c) {
    return (kXmlByteClass[c] & kXmlNameByte) != 0;
}

// A shift of a constant rather than a second load: the parser asks this of nearly every byte
// it stops at, so the answer should not wait for a table.
inline bool xml_is_space_byte(unsigned char c) {
    constexpr uint64_t kSpaces = uint64_t{1} << ' ' | uint64_t{0x1F} << '\t';  // \t \n \v \f \r
    return c < 64 && ((kSpaces >> c) & 1) != 0;
}
