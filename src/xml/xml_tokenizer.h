// The parser's tokenizer over bytes that need not be terminated, and the entity decoder.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/checked.h"
#include "xml/xml_errors.h"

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

WOM_WUR inline uint32_t xml_next_token(XmlCursor* cursor, XmlToken* token);
/* Reads the next token at the cursor and advances it. 0 with the token; kXmlBadCharacter for
   a byte no token starts with; kXmlTruncated when the data end inside a token or before one
   (a name must be followed by a byte of its own). After an error the cursor is spent. */

WOM_WUR uint32_t xml_decode_entities(const char* in, uint32_t length, char* out, uint32_t* decoded);
/* Replaces the five predefined entities and numeric references; every other byte, and an "&"
   that starts neither, is copied. out needs room for length bytes (decoding never grows), and
   *decoded receives the decoded length. kXmlMalformed for a reference to code point 0, a
   surrogate or a value above 10FFFF (out then holds part of the text and *decoded is 0). */

// The tokenizer itself. It is inline because the parser calls it for every token. A call always
// starts between tokens or right after a ">", so a token's start never has to survive from one
// call to the next; the cursor is read into locals once and written back once.
namespace xml_token_detail {

inline void emit(XmlToken* token, uint16_t kind, const char* start, int32_t length,
                 XmlStringForm form = XmlStringForm::kName) {
    token->kind = kind;
    token->start = start;
    token->length = static_cast<uint32_t>(length);
    token->form = form;
}

// Index of the first byte at or after from that is not white space (size when none is).
// Indentation is the commonest run, so spaces are let through eight at a time.
inline int32_t skip_space(const char* data, int32_t from, int32_t size) {
    constexpr uint64_t kSpaces = 0x2020202020202020u;
    while (from < size) {
        const auto c = static_cast<unsigned char>(data[from]);
        if (c == ' ' && size - from >= 8) {
            uint64_t word;
            std::memcpy(&word, data + from, sizeof word);
            const uint64_t others = word ^ kSpaces;  // a zero byte is a space
            if (others == 0) {
                from += 8;
                continue;
            }
            // The spaces before the first other byte; that byte is looked at next.
            from += (std::endian::native == std::endian::little ? std::countr_zero(others)
                                                                : std::countl_zero(others)) /
                    8;
        } else if (xml_is_space_byte(c)) {
            ++from;
        } else {
            break;
        }
    }
    return from;
}

// Index of the first byte at or after from that equals ch, or -1. Most attribute values are
// a few bytes long: they are scanned here rather than by a call.
inline int32_t find_byte(const char* data, int32_t from, int32_t size, char ch) {
    const int32_t near = size - from > 16 ? from + 16 : size;
    for (int32_t i = from; i < near; ++i) {
        if (data[i] == ch) {
            return i;
        }
    }
    if (near == size) {
        return -1;
    }
    const void* hit = std::memchr(data + near, ch, static_cast<size_t>(size - near));
    return hit ? static_cast<int32_t>(static_cast<const char*>(hit) - data) : -1;
}

// One token from p, which is not white space, between tokens. *p moves past what was read
// and *after_tag_end is set when the token was a ">".
inline uint32_t read_token(const char* data, int32_t size, int32_t* position, bool* after_tag_end,
                           XmlToken* token) {
    int32_t p = *position;
    const char ch = data[p];
    uint32_t rc = kXmlOk;
    switch (ch) {
        case '<':
            if (p + 1 == size) {
                rc = kXmlTruncated;
                p = size;
            } else if (data[p + 1] == '/') {
                emit(token, kXmlTokenEndTag, data + p, 2);
                p += 2;
            } else {
                emit(token, kXmlTokenStartTag, data + p, 1);
                p += 1;
            }
            break;
        case '>':
            emit(token, kXmlTokenTagEnd, data + p, 1);
            *after_tag_end = true;
            p += 1;
            break;
        case '=':
            emit(token, kXmlTokenEquals, data + p, 1);
            p += 1;
            break;
        case '/':
            if (p + 1 == size) {
                rc = kXmlTruncated;
                p = size;
            } else if (data[p + 1] == '>') {
                emit(token, kXmlTokenEmptyEnd, data + p, 2);
                p += 2;
            } else {
                emit(token, kXmlTokenSlash, data + p, 1);
                p += 1;
            }
            break;
        case '"': {
            if (p + 1 == size) {
                rc = kXmlTruncated;
                p = size;
                break;
            }
            if (data[p + 1] == '"') {
                emit(token, kXmlTokenString, nullptr, 0, XmlStringForm::kQuoted);
                p += 2;
                break;
            }
            // The value is at least one byte long, so the closing quote is looked for after it.
            const int32_t start = p + 1;
            const int32_t quote = start + 1 < size ? find_byte(data, start + 1, size, '"') : -1;
            if (quote < 0) {
                rc = kXmlTruncated;
                p = size;
                break;
            }
            emit(token, kXmlTokenString, data + start, quote - start, XmlStringForm::kQuoted);
            p = quote + 1;
            break;
        }
        default: {
            if (!xml_is_name_byte(static_cast<unsigned char>(ch))) {
                return kXmlBadCharacter;  // the cursor stays on the byte
            }
            const int32_t start = p;
            int32_t q = p + 1;
            while (q < size && xml_is_name_byte(static_cast<unsigned char>(data[q]))) {
                ++q;
            }
            p = q;
            if (q == size) {
                rc = kXmlTruncated;
                break;
            }
            emit(token, kXmlTokenString, data + start, q - start);
            break;
        }
    }
    *position = p;
    return rc;
}

}  // namespace xml_token_detail

inline uint32_t xml_next_token(XmlCursor* c, XmlToken* token) {
    using namespace xml_token_detail;
    emit(token, kXmlTokenNone, nullptr, 0);
    const char* data = c->data;
    const int32_t size = c->size;
    int32_t p = skip_space(data, c->position, size);
    if (p == size) {
        c->position = p;
        return kXmlTruncated;
    }
    if (c->state == XmlScanState::kAfterTagEnd && data[p] != '<') {
        // A text: everything up to the next "<", which must come.
        const int32_t open = p + 1 < size ? find_byte(data, p + 1, size, '<') : -1;
        if (open < 0) {
            c->position = size;
            return kXmlTruncated;
        }
        emit(token, kXmlTokenString, data + p, open - p, XmlStringForm::kText);
        c->position = open;
        c->state = XmlScanState::kBetweenTokens;
        return kXmlOk;
    }
    bool after_tag_end = false;
    const uint32_t rc = read_token(data, size, &p, &after_tag_end, token);
    c->position = p;
    c->state = after_tag_end ? XmlScanState::kAfterTagEnd : XmlScanState::kBetweenTokens;
    return rc;
}
