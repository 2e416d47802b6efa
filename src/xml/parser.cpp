// Text to tree. Elements are read with an explicit stack of open elements bounded by
// kXmlMaxDepth, so no document can drive the parser into deep recursion; each open element
// keeps the tail of its child list, so reading n children stays linear.
#include <cstring>

#include "platform/memory.h"
#include "platform/strings.h"
#include "xml/xml_errors.h"
#include "xml/xml_internal.h"
#include "xml/xml_parse.h"
#include "xml/xml_parse_attrs.h"
#include "xml/xml_tokenizer.h"

namespace {

bool is_name(const XmlToken& t) {
    return t.kind == kXmlTokenString && t.form == XmlStringForm::kName && t.length > 0;
}

// Skips an optional "<?xml ... ?>" and leaves the cursor on the "<" of the root.
uint32_t skip_declaration(XmlCursor* c) {
    const char* d = c->data;
    int32_t p = c->position;
    while (p < c->size && xml_is_space_byte(static_cast<unsigned char>(d[p]))) {
        ++p;
    }
    if (p == c->size) {
        return kXmlTruncated;
    }
    if (d[p] != '<') {
        return kXmlMalformed;
    }
    c->position = p;
    if (p + 1 == c->size || d[p + 1] != '?') {
        return kXmlOk;
    }
    p += 2;
    if (c->size - p < 3) {
        return kXmlTruncated;
    }
    if (d[p] != 'x' || d[p + 1] != 'm' || d[p + 2] != 'l') {
        return kXmlMalformed;
    }
    p += 3;
    while (p < c->size && d[p] != '?') {
        ++p;
    }
    if (p + 1 >= c->size) {
        return kXmlTruncated;
    }
    if (d[p + 1] != '>') {
        return kXmlMalformed;
    }
    c->position = p + 2;
    return kXmlOk;
}

// A decoded, terminated copy of a token's bytes in *out; kXmlNoMemory, or kXmlMalformed for a
// reference that names no character (nothing is then handed out).
uint32_t decode_token(const XmlToken& t, char** out) {
    *out = static_cast<char*>(plat_alloc(t.length + 1));
    if (!*out) {
        return kXmlNoMemory;
    }
    uint32_t length = 0;
    const uint32_t rc = t.length ? xml_decode_entities(t.start, t.length, *out, &length) : kXmlOk;
    if (rc != kXmlOk) {
        plat_free(*out);
        *out = nullptr;
        return rc;
    }
    (*out)[length] = '\0';
    return kXmlOk;
}

uint32_t set_text(uXMLElement* e, const XmlToken& t) {
    if (e->text || t.length == 0) {
        return kXmlMalformed;  // a second text, or an empty quoted one
    }
    char* decoded = nullptr;
    const uint32_t rc = decode_token(t, &decoded);
    if (rc != kXmlOk) {
        return rc;
    }
    if (decoded[0] == '\0') {
        plat_free(decoded);  // decoded to nothing: the text stays absent
    } else {
        e->text = decoded;
    }
    return kXmlOk;
}

// The rest of a start tag through the tokenizer, from an attribute's start or the tag's end:
// every odd form and every error gets the tokenizer's own answer.
uint32_t read_attributes_by_token(XmlCursor* c, XmlAttrCollector* attributes, bool* open) {
    for (;;) {
        XmlToken t;
        uint32_t rc = xml_next_token(c, &t);
        if (rc != kXmlOk) {
            return rc;
        }
        if (t.kind == kXmlTokenEmptyEnd || t.kind == kXmlTokenTagEnd) {
            *open = t.kind == kXmlTokenTagEnd;
            return kXmlOk;
        }
        if (!is_name(t)) {
            return kXmlMalformed;
        }
        XmlToken equals, value;
        if ((rc = xml_next_token(c, &equals)) != kXmlOk) {
            return rc;
        }
        if (equals.kind != kXmlTokenEquals) {
            return kXmlMalformed;
        }
        if ((rc = xml_next_token(c, &value)) != kXmlOk) {
            return rc;
        }
        if (value.kind != kXmlTokenString) {
            return kXmlMalformed;
        }
        if ((rc = attributes->add(t.start, t.length, value.start, value.length)) != kXmlOk) {
            return rc;
        }
    }
}

// A start tag's attributes and its end, its name just read. The forms a well-formed tag has
// (name="value" pairs, white space between any two pieces, ">" or "/>") are read straight
// from the bytes, as the tokenizer would read them; at anything else the tag goes on through
// the tokenizer from the start of that attribute, so it gets exactly the tokenizer's answer.
uint32_t read_attributes(XmlCursor* c, XmlAttrCollector* attributes, bool* open) {
    const char* d = c->data;
    const int32_t size = c->size;
    for (;;) {
        const int32_t from = c->position;  // where the tokenizer takes over
        int32_t p = xml_skip_space(d, from, size);
        if (p < size && d[p] == '>') {
            c->position = p + 1;
            c->state = XmlScanState::kAfterTagEnd;
            *open = true;
            return kXmlOk;
        }
        if (size - p >= 2 && d[p] == '/' && d[p + 1] == '>') {
            c->position = p + 2;
            *open = false;
            return kXmlOk;
        }
        if (p == size || !xml_is_name_byte(static_cast<unsigned char>(d[p]))) {
            break;
        }
        const int32_t name_start = p;
        p = xml_name_end(d, p + 1, size);
        const int32_t name_end = p;
        p = xml_skip_space(d, p, size);
        if (p == size || d[p] != '=') {
            break;
        }
        p = xml_skip_space(d, p + 1, size);
        if (size - p < 2 || d[p] != '"') {
            break;
        }
        const char* value = nullptr;
        int32_t value_end = p + 2;  // past an empty value's quotes
        bool reference = false;
        if (d[p + 1] != '"') {
            // The value's first byte is no quote, and may be an "&".
            const int32_t quote =
                p + 2 < size ? xml_find_either(d, p + 2, size, '"', '&', &reference) : -1;
            if (quote < 0) {
                break;
            }
            reference = reference || d[p + 1] == '&';
            value = d + p + 1;
            value_end = quote + 1;
        }
        const uint32_t value_length = value ? static_cast<uint32_t>(value_end - 1 - (p + 1)) : 0;
        c->position = value_end;
        const uint32_t rc =
            attributes->add_scanned(d + name_start, static_cast<uint32_t>(name_end - name_start),
                                    value, value_length, reference);
        if (rc != kXmlOk) {
            return rc;
        }
    }
    return read_attributes_by_token(c, attributes, open);
}

// An element whose "<" was just read: its start tag and, when content follows, the token after
// the ">". A text right there is stored in the element's own block with its name, so most
// elements cost one block. Whenever the element was made it is in *out, also on failure, for
// the caller to link. *open tells whether content and an end tag follow; a token after ">"
// that is no text is handed back in *next with *have_next set.
uint32_t read_element(XmlCursor* c, uXMLElement** out, uint32_t* name_length, bool* open,
                      XmlToken* next, bool* have_next) {
    *out = nullptr;
    *have_next = false;
    XmlToken name;
    uint32_t rc = kXmlOk;
    if (!xml_take_name(c, &name) && (rc = xml_next_token(c, &name)) != kXmlOk) {
        return rc;
    }
    if (!is_name(name)) {
        return kXmlMalformed;
    }
    *name_length = name.length;
    XmlAttrCollector attributes;
    if ((rc = read_attributes(c, &attributes, open)) != kXmlOk) {
        return rc;
    }
    // Right after ">" only a text is a string token, and a text is never empty.
    if (*open && !xml_take_open(c, next) && (rc = xml_next_token(c, next)) != kXmlOk) {
        return rc;
    }
    const bool text = *open && next->kind == kXmlTokenString;
    *have_next = *open && !text;
    uint32_t attribute_bytes = 0;
    if ((rc = attributes.resolve(&attribute_bytes)) != kXmlOk) {
        return rc;
    }
    // Decoding never grows, so the room of the raw length is enough.
    const uint64_t extra = uint64_t{attribute_bytes} + (text ? uint64_t{next->length} + 1 : 0);
    if (extra > UINT32_MAX) {
        return kXmlNoMemory;
    }
    char* area = nullptr;
    uXMLElement* e = xml_new_element(name.start, name.length, static_cast<uint32_t>(extra), &area);
    if (!e) {
        return kXmlNoMemory;
    }
    *out = e;
    attributes.place(e, area);
    if (!text) {
        return kXmlOk;
    }
    char* room = area + attribute_bytes;
    uint32_t length = next->length;
    if (next->form == XmlStringForm::kPlainText) {
        std::memcpy(room, next->start, length);
    } else if ((rc = xml_decode_entities(next->start, next->length, room, &length)) != kXmlOk) {
        return rc;
    }
    room[length] = '\0';
    if (room[0] != '\0') {  // decoded to nothing: the text stays absent
        e->text = room;
        e->in_block |= kXmlTextInBlock;
    }
    return kXmlOk;
}

// Reads the root, whose "<" was just read, and everything inside it. Every element is linked
// into the tree (the root stored in *root) as soon as it exists, so on failure freeing the
// root frees all of it.
uint32_t read_tree(XmlCursor* caller, uXMLElement** root) {
    // The cursor as a local of its own: no store through a token or into the tree can then
    // be taken to change it, so its fields stay in registers. Nothing reads the caller's after.
    XmlCursor cursor = *caller;
    XmlCursor* const c = &cursor;
    struct Open {
        uXMLElement* element;
        uXMLElement* last_child;
        uint32_t name_length;  // its end tag is compared by length first
    };
    Open stack[kXmlMaxDepth];
    uint32_t depth = 0;
    for (;;) {
        uXMLElement* entered = nullptr;
        uint32_t name_length = 0;
        bool open = false;
        XmlToken next;
        bool have_next = false;
        uint32_t rc = read_element(c, &entered, &name_length, &open, &next, &have_next);
        if (entered && depth == 0) {
            *root = entered;
        } else if (entered) {
            Open& parent = stack[depth - 1];
            (parent.last_child ? parent.last_child->next_sibling : parent.element->first_child) =
                entered;
            parent.last_child = entered;
            parent.element->last_child = entered;
        }
        if (rc != kXmlOk) {
            return rc;
        }
        if (open) {
            stack[depth++] = Open{entered, nullptr, name_length};
        } else if (depth == 0) {
            return kXmlOk;  // the root was an empty-element tag
        }
        for (bool entering = false; !entering;) {
            Open& top = stack[depth - 1];
            XmlToken t;
            if (have_next) {
                t = next;
                have_next = false;
            } else if (!xml_take_open(c, &t) && (rc = xml_next_token(c, &t)) != kXmlOk) {
                return rc;
            }
            switch (t.kind) {
                case kXmlTokenString:
                    if ((rc = set_text(top.element, t)) != kXmlOk) {
                        return rc;
                    }
                    break;
                case kXmlTokenStartTag:
                    if (depth == kXmlMaxDepth) {
                        return kXmlMalformed;  // nested deeper than we accept
                    }
                    entering = true;
                    break;
                case kXmlTokenEndTag: {
                    XmlToken name, close;
                    if (!xml_take_name(c, &name) && (rc = xml_next_token(c, &name)) != kXmlOk) {
                        return rc;
                    }
                    // Name bytes hold no zero, so equal lengths and bytes are an exact match.
                    if (!is_name(name) || name.length != top.name_length ||
                        !xml_same_bytes(top.element->name, name.start, name.length)) {
                        return kXmlMalformed;
                    }
                    if (!xml_take_byte(c, '>')) {
                        if ((rc = xml_next_token(c, &close)) != kXmlOk) {
                            return rc;
                        }
                        if (close.kind != kXmlTokenTagEnd) {
                            return kXmlMalformed;
                        }
                    }
                    if (--depth == 0) {
                        return kXmlOk;  // bytes after the root are not looked at
                    }
                    break;
                }
                default:
                    return kXmlMalformed;
            }
        }
    }
}

}  // namespace

uint32_t uXMLParseBuf(const char* bytes, uint32_t length, uXMLElement** root) {
    if (!root) {
        return kXmlBadArgument;
    }
    *root = nullptr;
    // The cursor counts in signed 32 bits.
    if (!bytes || length == 0 || length > INT32_MAX) {
        return kXmlBadArgument;
    }
    XmlCursor cursor{bytes, static_cast<int32_t>(length), 0, XmlScanState::kBetweenTokens};
    uint32_t rc = skip_declaration(&cursor);
    if (rc == kXmlOk) {
        XmlToken t;
        rc = xml_next_token(&cursor, &t);
        if (rc == kXmlOk && t.kind != kXmlTokenStartTag) {
            rc = kXmlMalformed;
        }
    }
    uXMLElement* document = nullptr;
    if (rc == kXmlOk) {
        rc = read_tree(&cursor, &document);
    }
    if (rc != kXmlOk) {
        uXMLFreeElement(document);
        return rc;
    }
    *root = document;
    return kXmlOk;
}

uint32_t uXMLParseStr(const char* text, uXMLElement** root) {
    return uXMLParseBuf(text, text ? plat_strlen(text) : 0, root);
}
