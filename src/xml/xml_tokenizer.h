// The parser's tokenizer over bytes that need not be terminated.
#pragma once

#include <array>
#include <cstdint>

#include "platform/checked.h"

// Where a call to xml_next_token starts. Inside a call a token is read from its first byte to
// its last without stopping, so only the context between tokens survives from call to call.
enum class XmlScanState : uint8_t {
    kBetweenTokens,  // inside a tag, or after "/>", a text or an end tag's name
    kAfterTagEnd,    // right after ">": what follows up to the next "<" is a text
};

struct XmlCursor {
    const char* data;  // not owned
    int32_t size;
    int32_t position;
    XmlScanState state;
};

enum XmlTokenKind : uint16_t {
    kXmlTokenNone = 0,
    kXmlTokenStartTag = 2,  // "<"
    kXmlTokenTagEnd = 3,    // ">"
    kXmlTokenEndTag = 4,    // "</"
    kXmlTokenEquals = 5,    // "="
    kXmlTokenString = 6,    // a name, a quoted value or a run of text
    kXmlTokenSlash = 7,     // "/" not followed by ">"
    kXmlTokenEmptyEnd = 8,  // "/>"
};

// Which of the three kinds of string a kXmlTokenString is: only a real name may name an
// element or an attribute, since names are written back unescaped.
enum class XmlStringForm : uint8_t { kName, kQuoted, kText };

struct XmlToken {
    uint16_t kind;
    const char* start;  // null for an empty quoted value
    uint32_t length;
    XmlStringForm form;
};

// Byte classes, one table lookup instead of a chain of comparisons per byte.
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

inline bool xml_is_space_byte(unsigned char c) {
    return (kXmlByteClass[c] & kXmlSpaceByte) != 0;
}

// Reads the next token at the cursor and advances it. 0 with the token; kXmlBadCharacter for
// a byte no token starts with; kXmlTruncated when the data end inside a token or before one
// (a name must be followed by a byte of its own). After an error the cursor is spent.
WOM_WUR uint32_t xml_next_token(XmlCursor* cursor, XmlToken* token);

// Replaces the five predefined entities and numeric references; every other byte, and an "&"
// that starts neither, is copied. out needs room for length bytes (decoding never grows), and
// *decoded receives the decoded length. kXmlMalformed for a reference to code point 0, a
// surrogate or a value above 10FFFF (out then holds part of the text and *decoded is 0).
WOM_WUR uint32_t xml_decode_entities(const char* in, uint32_t length, char* out, uint32_t* decoded);
