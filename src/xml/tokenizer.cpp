// The tokenizer. A call always starts between tokens (state 0) or after a ">" (state 2), so a
// token's start never has to survive from one call to the next.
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

// Indentation between tags is the commonest run of bytes; skip it in one go.
int32_t skip_space(const char* data, int32_t from, int32_t size) {
    while (from < size && xml_is_space_byte(static_cast<unsigned char>(data[from]))) {
        ++from;
    }
    return from;
}

}  // namespace

uint32_t xml_next_token(XmlCursor* c, XmlToken* token) {
    emit(token, kXmlTokenNone, nullptr, 0);
    const char* data = c->data;
    const int32_t size = c->size;
    int32_t start = 0;
    while (c->position < size) {
        const int32_t p = c->position;
        const auto ch = static_cast<unsigned char>(data[p]);
        switch (c->state) {
            case 0:
                if (ch == '<') {
                    c->position++;
                    c->state = 1;
                } else if (ch == '>') {
                    emit(token, kXmlTokenTagEnd, data + p, 1);
                    c->position++;
                    c->state = 2;
                    return kXmlOk;
                } else if (ch == '=') {
                    emit(token, kXmlTokenEquals, data + p, 1);
                    c->position++;
                    return kXmlOk;
                } else if (ch == '"') {
                    c->position++;
                    c->state = 5;
                } else if (ch == '/') {
                    c->position++;
                    c->state = 9;
                } else if (xml_is_name_byte(ch)) {
                    c->state = 3;
                } else if (xml_is_space_byte(ch)) {
                    c->position = skip_space(data, p + 1, size);
                } else {
                    return kXmlBadCharacter;
                }
                break;
            case 1:
                c->state = 0;
                if (ch == '/') {
                    emit(token, kXmlTokenEndTag, data + p - 1, 2);
                    c->position++;
                } else {
                    emit(token, kXmlTokenStartTag, data + p - 1, 1);
                }
                return kXmlOk;
            case 2:
                if (xml_is_space_byte(ch)) {
                    c->position = skip_space(data, p + 1, size);
                } else {
                    c->state = ch == '<' ? 0 : 7;
                }
                break;
            case 3:
                if (!xml_is_name_byte(ch)) {
                    return kXmlBadCharacter;
                }
                start = p;
                c->position++;
                c->state = 4;
                break;
            case 4: {
                int32_t q = p;
                while (q < size && xml_is_name_byte(static_cast<unsigned char>(data[q]))) {
                    ++q;
                }
                c->position = q;
                if (q == size) {
                    return kXmlTruncated;
                }
                emit(token, kXmlTokenString, data + start, q - start);
                c->state = 0;
                return kXmlOk;
            }
            case 5:
                if (ch == '"') {
                    emit(token, kXmlTokenString, nullptr, 0, XmlStringForm::kQuoted);
                    c->position++;
                    c->state = 0;
                    return kXmlOk;
                }
                start = p;
                c->position++;
                c->state = 6;
                break;
            case 6: {
                const void* quote = std::memchr(data + p, '"', static_cast<size_t>(size - p));
                if (!quote) {
                    c->position = size;
                    return kXmlTruncated;
                }
                int32_t q = static_cast<int32_t>(static_cast<const char*>(quote) - data);
                emit(token, kXmlTokenString, data + start, q - start, XmlStringForm::kQuoted);
                c->position = q + 1;
                c->state = 0;
                return kXmlOk;
            }
            case 7:
                if (ch == '<') {
                    return kXmlBadCharacter;
                }
                start = p;
                c->position++;
                c->state = 8;
                break;
            case 8: {
                const void* open = std::memchr(data + p, '<', static_cast<size_t>(size - p));
                if (!open) {
                    c->position = size;
                    return kXmlTruncated;
                }
                int32_t q = static_cast<int32_t>(static_cast<const char*>(open) - data);
                emit(token, kXmlTokenString, data + start, q - start, XmlStringForm::kText);
                c->position = q;
                c->state = 0;
                return kXmlOk;
            }
            case 9:
                c->state = 0;
                if (ch == '>') {
                    emit(token, kXmlTokenEmptyEnd, data + p - 1, 2);
                    c->position++;
                } else {
                    emit(token, kXmlTokenSlash, data + p - 1, 1);
                }
                return kXmlOk;
            default:
                return kXmlMalformed;
        }
    }
    return kXmlTruncated;
}
