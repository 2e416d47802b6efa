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
    for (;;) {
        // The tokens a well-formed tag has are taken directly; anything else goes through the
        // tokenizer, which gives every odd case its own answer.
        if (xml_take_byte(c, '>') || xml_take_empty_end(c)) {
            *open = c->state == XmlScanState::kAfterTagEnd;
            break;
        }
        XmlToken t;
        if (!xml_take_name(c, &t)) {
            if ((rc = xml_next_token(c, &t)) != kXmlOk) {
                return rc;
            }
            if (t.kind == kXmlTokenEmptyEnd || t.kind == kXmlTokenTagEnd) {
                *open = t.kind == kXmlTokenTagEnd;
                break;
            }
            if (!is_name(t)) {
                return kXmlMalformed;
            }
        }
        if (!xml_take_byte(c, '=')) {
            XmlToken equals;
            if ((rc = xml_next_token(c, &equals)) != kXmlOk) {
                return rc;
            }
            if (equals.kind != kXmlTokenEquals) {
                return kXmlMalformed;
            }
        }
        XmlToken value;
        if (!xml_take_quoted(c, &value)) {
            if ((rc = xml_next_token(c, &value)) != kXmlOk) {
                return rc;
            }
            if (value.kind != kXmlTokenString) {
                return kXmlMalformed;
            }
        }
        if ((rc = attributes.add(t.start, t.length, value.start, value.length)) != kXmlOk) {
            return rc;
        }
    }
    // Right after ">" only a text is a string token, and a text is never empty.
    if (*open && (rc = xml_next_token(c, next)) != kXmlOk) {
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
    uint32_t length = 0;
    if ((rc = xml_decode_entities(next->start, next->length, room, &length)) != kXmlOk) {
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
uint32_t read_tree(XmlCursor* c, uXMLElement** root) {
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
            } else if ((rc = xml_next_token(c, &t)) != kXmlOk) {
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
                        std::memcmp(top.element->name, name.start, name.length) != 0) {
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
