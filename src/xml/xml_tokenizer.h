// The parser's tokenizer over bytes that need not be terminated, and the entity decoder.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/checked.h"
#include "xml/xml_byte_class.h"
#include "xml/xml_errors.h"
#include "xml/xml_scan.h"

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

// Which kind of string a kXmlTokenString is: only a real name may name an
// element or an attribute, since names are written back unescaped.
// A text found to hold no "&" is kPlainText: its bytes are its decoding.
enum class XmlStringForm : uint8_t { kName, kQuoted, kText, kPlainText };

struct XmlToken {
    uint16_t kind;
    const char* start;  // null for an empty quoted value
    uint32_t length;
    XmlStringForm form;
};

WOM_WUR inline uint32_t xml_next_token(XmlCursor* cursor, XmlToken* token);
/* Reads the next token at the cursor and advances it. 0 with the token; kXmlBadCharacter for
   a byte no token starts with; kXmlTruncated when the data end inside a token or before one
   (a name must be followed by a byte of its own). After an error the cursor is spent. */

WOM_WUR uint32_t xml_decode_entities(const char* in, uint32_t length, char* out, uint32_t* decoded);
/* Replaces the five predefined entities and numeric references; every other byte, and an "&"
   that starts neither, is copied. out needs room for length bytes (decoding never grows) and
   must not overlap in (runs are copied sixteen bytes at a time), and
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
            const int32_t quote = start + 1 < size ? xml_find_byte(data, start + 1, size, '"') : -1;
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
            const int32_t q = xml_name_end(data, p + 1, size);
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
    int32_t p = xml_skip_space(data, c->position, size);
    if (p == size) {
        c->position = p;
        return kXmlTruncated;
    }
    if (c->state == XmlScanState::kAfterTagEnd && data[p] != '<') {
        // A text: everything up to the next "<", which must come. Whether it holds an "&" is
        // found on the way.
        bool reference = false;
        const int32_t open =
            p + 1 < size ? xml_find_either(data, p + 1, size, '<', '&', &reference) : -1;
        if (open < 0) {
            c->position = size;
            return kXmlTruncated;
        }
        emit(token, kXmlTokenString, data + p, open - p,
             reference || data[p] == '&' ? XmlStringForm::kText : XmlStringForm::kPlainText);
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

// The parser knows which token usually comes next; these read just that one, with exactly the
// cursor and state xml_next_token would leave, and return false for anything else (having at
// most skipped white space, which xml_next_token would skip too), so the caller falls back to
// xml_next_token for the token and every error it may bring.

// A "=" or ">" between tokens (never after a ">", where a text may come).
inline bool xml_take_byte(XmlCursor* c, char ch) {
    const int32_t p = xml_skip_space(c->data, c->position, c->size);
    c->position = p;
    if (c->state != XmlScanState::kBetweenTokens || p == c->size || c->data[p] != ch) {
        return false;
    }
    c->position = p + 1;
    c->state = ch == '>' ? XmlScanState::kAfterTagEnd : XmlScanState::kBetweenTokens;
    return true;
}

// A "<" or "</", between tokens or after a ">".
inline bool xml_take_open(XmlCursor* c, XmlToken* token) {
    const int32_t p = xml_skip_space(c->data, c->position, c->size);
    c->position = p;
    if (c->size - p < 2 || c->data[p] != '<') {
        return false;
    }
    const bool end = c->data[p + 1] == '/';
    xml_token_detail::emit(token, end ? kXmlTokenEndTag : kXmlTokenStartTag, c->data + p,
                           end ? 2 : 1);
    c->position = p + (end ? 2 : 1);
    c->state = XmlScanState::kBetweenTokens;
    return true;
}

// A "/>" between tokens.
inline bool xml_take_empty_end(XmlCursor* c) {
    const int32_t p = xml_skip_space(c->data, c->position, c->size);
    c->position = p;
    if (c->state != XmlScanState::kBetweenTokens || c->size - p < 2 || c->data[p] != '/' ||
        c->data[p + 1] != '>') {
        return false;
    }
    c->position = p + 2;
    return true;
}

// A name between tokens that ends before the data do.
inline bool xml_take_name(XmlCursor* c, XmlToken* token) {
    const int32_t p = xml_skip_space(c->data, c->position, c->size);
    c->position = p;
    if (c->state != XmlScanState::kBetweenTokens || p == c->size ||
        !xml_is_name_byte(static_cast<unsigned char>(c->data[p]))) {
        return false;
    }
    const int32_t q = xml_name_end(c->data, p + 1, c->size);
    if (q == c->size) {
        return false;  // truncated: xml_next_token says so
    }
    xml_token_detail::emit(token, kXmlTokenString, c->data + p, q - p);
    c->position = q;
    return true;
}

// A quoted value between tokens whose closing quote comes.
inline bool xml_take_quoted(XmlCursor* c, XmlToken* token) {
    const char* data = c->data;
    const int32_t size = c->size;
    const int32_t p = xml_skip_space(data, c->position, size);
    c->position = p;
    if (c->state != XmlScanState::kBetweenTokens || size - p < 2 || data[p] != '"') {
        return false;
    }
    if (data[p + 1] == '"') {
        xml_token_detail::emit(token, kXmlTokenString, nullptr, 0, XmlStringForm::kQuoted);
        c->position = p + 2;
        return true;
    }
    const int32_t start = p + 1;
    const int32_t quote = start + 1 < size ? xml_find_byte(data, start + 1, size, '"') : -1;
    if (quote < 0) {
        return false;
    }
    xml_token_detail::emit(token, kXmlTokenString, data + start, quote - start,
                           XmlStringForm::kQuoted);
    c->position = quote + 1;
    return true;
}
