// Entity and character-reference decoding for texts and attribute values.
#include <cstring>

#include "platform/encoding.h"
#include "xml/xml_errors.h"
#include "xml/xml_scan.h"
#include "xml/xml_tokenizer.h"

namespace {

// A predefined entity at in[0] ("&lt;" and the others); its length with the byte it stands
// for in *byte, or 0 when it is none.
uint32_t named_entity(const char* in, uint32_t remaining, char* byte) {
    auto is = [&](const char* rest, uint32_t length) {
        return remaining >= length && std::memcmp(in + 2, rest, length - 2) == 0;
    };
    switch (remaining >= 4 ? in[1] : '\0') {
        case 'l':
            *byte = '<';
            return is("t;", 4) ? 4 : 0;
        case 'g':
            *byte = '>';
            return is("t;", 4) ? 4 : 0;
        case 'a':
            *byte = in[2] == 'm' ? '&' : '\'';
            return is("mp;", 5) ? 5 : is("pos;", 6) ? 6 : 0;
        case 'q':
            *byte = '"';
            return is("uot;", 6) ? 6 : 0;
        default:
            return 0;
    }
}

int digit_value(unsigned char c, bool hex) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (hex && c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (hex && c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A numeric reference at in[0] ("&#65;", "&#x41;"); its length, or 0 when it is not one.
// The value saturates like an unsigned C conversion.
uint32_t numeric_reference(const char* in, uint32_t remaining, uint32_t* code_point) {
    if (remaining < 4 || in[1] != '#') {
        return 0;
    }
    uint32_t i = 2;
    bool hex = in[i] == 'x';
    if (hex) {
        ++i;
    }
    const uint32_t base = hex ? 16 : 10;
    const uint32_t first_digit = i;
    uint32_t value = 0;
    for (int d; i < remaining && (d = digit_value(static_cast<unsigned char>(in[i]), hex)) >= 0;
         ++i) {
        value = value > (UINT32_MAX - static_cast<uint32_t>(d)) / base
                    ? UINT32_MAX
                    : value * base + static_cast<uint32_t>(d);
    }
    if (i == first_digit || i >= remaining || in[i] != ';') {
        return 0;
    }
    *code_point = value;
    return i + 1;
}

constexpr uint32_t kHighestCodePoint = 0x10FFFF;
constexpr uint32_t kFirstSurrogate = 0xD800;
constexpr uint32_t kLastSurrogate = 0xDFFF;

// A zero would cut the text where it is read as a C string; surrogates and values past the
// last code point have no UTF-8 form.
bool is_character(uint32_t code_point) {
    return code_point != 0 && code_point <= kHighestCodePoint &&
           (code_point < kFirstSurrogate || code_point > kLastSurrogate);
}

}  // namespace

uint32_t xml_decode_entities(const char* in, uint32_t length, char* out, uint32_t* decoded) {
    *decoded = 0;
    uint32_t written = 0;
    uint32_t i = 0;
    while (i < length) {
        // The run up to the next reference is copied as it is. Sixteen bytes at a time where
        // sixteen remain: out has room for as many bytes as in (decoding never grows, so
        // written <= i), and whatever lands past the run is overwritten next or lies past the
        // decoded length.
#if WOM_XML_SCAN_SSE2
        if (length - i >= 16) {
            const uint32_t mask = xml_byte_mask(in + i, '&');
            std::memcpy(out + written, in + i, 16);
            const uint32_t plain = mask != 0 ? uint32_t(xml_first_of(mask)) : 16;
            written += plain;
            i += plain;
            if (mask == 0) {
                continue;
            }
        } else
#endif
        {
            while (i < length && in[i] != '&') {
                out[written++] = in[i++];
            }
        }
        if (i == length) {
            break;
        }
        const uint32_t remaining = length - i;
        char byte = 0;
        uint32_t consumed = named_entity(in + i, remaining, &byte);
        if (consumed > 0) {
            out[written++] = byte;
        }
        uint32_t code_point = 0;
        if (consumed == 0 && (consumed = numeric_reference(in + i, remaining, &code_point)) > 0) {
            if (!is_character(code_point)) {
                return kXmlMalformed;
            }
            written += plat_utf8_encode(code_point, out + written);
        }
        if (consumed == 0) {
            out[written++] = '&';
            consumed = 1;
        }
        i += consumed;
    }
    *decoded = written;
    return kXmlOk;
}
