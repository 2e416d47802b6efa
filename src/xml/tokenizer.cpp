// The tokenizer. A call always starts between tokens or right after a ">", so a token's start
// never has to survive from one call to the next; the cursor is read into locals once and
// written back once.
#include <cstring>

#include "xml/xml_errors.h"
#include "xml/xml_tokenizer.h"

namespace {

void emit(XmlToken* token, uint16_t kind, const char* start, int32_t length,
          XmlStringForm form = XmlStringForm::kName) {
    token->kind = kind;
    token->start = start;
    token->length = static_cast<uint32_t>(length);
    token->form = form;
}

// Index of the first byte at or after from that is not white space (size when none is).
int32_t skip_space(const char* data, int32_t from, int32_t size) {
    while (from < size && xml_is_space_byte(static_cast<unsigned char>(data[from]))) {
        ++from;
    }
    return from;
}

// Index of the first byte at or after from that equals ch, or -1.
int32_t find_byte(const char* data, int32_t from, int32_t size, char ch) {
    const void* hit = std::memchr(data + from, ch, static_cast<size_t>(size - from));
    return hit ? static_cast<int32_t>(static_cast<const char*>(hit) - data) : -1;
}

// One token from p, which is not white space, between tokens. *p moves past what was read
// and *after_tag_end is set when the token was a ">".
uint32_t read_token(const char* data, int32_t size, int32_t* position, bool* after_tag_end,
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

}  // namespace

uint32_t xml_next_token(XmlCursor* c, XmlToken* token) {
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
