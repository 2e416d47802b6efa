// The parser's tokenizer: a ten-state machine over bytes that need not be terminated.
#pragma once

#include <cstdint>

#include "platform/checked.h"

struct XmlCursor {
    const char* data;  // not owned
    int32_t size;
    int32_t position;
    int16_t state;  // 0 between tokens, 2 after ">", the rest only inside one token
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

inline bool xml_is_name_byte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

inline bool xml_is_space_byte(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// 0 and the next token, or kXmlBadCharacter, or kXmlTruncated when the data end first.
uint32_t xml_next_token(XmlCursor* cursor, XmlToken* token);

// Replaces the five predefined entities and numeric references; every other byte, and an "&"
// that starts neither, is copied. out needs room for length bytes (decoding never grows), and
// *decoded receives the decoded length. kXmlMalformed for a reference to code point 0, a
// surrogate or a value above 10FFFF (out then holds part of the text and *decoded is 0).
WOM_WUR uint32_t xml_decode_entities(const char* in, uint32_t length, char* out, uint32_t* decoded);
