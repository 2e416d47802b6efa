// Tree to text: optional declaration, two-space indentation, one element per line.
#include <array>
#include <cstring>

#include "platform/memory.h"
#include "platform/strings.h"
#include "xml/xml_buffer.h"
#include "xml/xml_errors.h"
#include "xml/xml_render.h"
#include "xml/xml_stack.h"

namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
constexpr uint32_t kInitialCapacity = 256;
constexpr uint32_t kGrowthStep = 128;
static_assert(sizeof kDeclaration + 1 <= kInitialCapacity);

// Bytes that end a run of text written as it is: the five markup characters and the terminator.
constexpr std::array<bool, 256> make_stops() {
    std::array<bool, 256> stops{};
    for (unsigned char c : {'<', '>', '&', '\'', '"', '\0'}) {
        stops[c] = true;
    }
    return stops;
}
constexpr std::array<bool, 256> kStops = make_stops();

// The first byte at or after s that ends a run. Short runs (most attribute values) are scanned
// here; a long one goes to the C library's scanner, which takes many bytes per step.
const char* find_stop(const char* s) {
    for (int i = 0; i < 16; ++i) {
        if (kStops[static_cast<unsigned char>(s[i])]) {
            return s + i;  // never past the terminator, which is a stop
        }
    }
    return s + 16 + std::strcspn(s + 16, "<>&'\"");
}

// The longest entity written for one byte ("&apos;", "&quot;").
constexpr uint32_t kLongestEntity = 6;

// Writes straight into the buffer's block. Room is made once for each element's fixed parts and
// once for each run of a text, not for every fragment; the first failure ends the rendering
// with its code.
struct Writer {
    uXMLBuffer* buffer;
    bool indent;
    bool line_breaks;
    uint32_t status;
    char* at;   // next byte to write, inside buffer->data
    char* end;  // end of the block's capacity

    void sync() { buffer->used = static_cast<uint32_t>(at - buffer->data); }

    // Room for n more bytes; false (with status set) when the buffer cannot grow.
    bool room(uint64_t n) {
        if (n <= static_cast<uint64_t>(end - at)) {
            return true;
        }
        sync();
        if (n > UINT32_MAX) {
            status = kXmlBufferNoMemory;
            return false;
        }
        const uint32_t rc = uXMLBufferReserve(buffer, static_cast<uint32_t>(n));
        if (rc != kXmlOk) {
            status = rc;
            return false;
        }
        at = buffer->data + buffer->used;
        end = buffer->data + buffer->capacity;
        return true;
    }

    // The put_ calls write into room made before.
    void put(const char* data, uint32_t length) {
        std::memcpy(at, data, length);
        at += length;
    }
    void put_byte(char c) { *at++ = c; }
    void put_line_break() {
        if (line_breaks) {
            *at++ = '\n';
        }
    }
    uint64_t indentation_length(uint32_t depth) const { return indent ? uint64_t{depth} * 2 : 0; }
    void put_indentation(uint32_t depth) {
        if (indent) {
            std::memset(at, ' ', depth * 2);
            at += depth * 2;
        }
    }

    // Runs of ordinary bytes go in at once; only the five markup characters are replaced.
    bool escaped(const char* s) {
        for (;;) {
            const char* run = s;
            s = find_stop(s);
            const auto length = static_cast<uint32_t>(s - run);
            if (!room(uint64_t{length} + kLongestEntity)) {
                return false;
            }
            put(run, length);
            switch (*s) {
                case '<':
                    put("&lt;", 4);
                    break;
                case '>':
                    put("&gt;", 4);
                    break;
                case '&':
                    put("&amp;", 5);
                    break;
                case '\'':
                    put("&apos;", 6);
                    break;
                case '"':
                    put("&quot;", 6);
                    break;
                default:
                    return true;  // the terminator
            }
            ++s;
        }
    }

    // Start tag, attributes and text of e; *name_length receives its name's length for the end
    // tag. A nameless element cannot be written.
    bool open(const uXMLElement* e, uint32_t depth, uint32_t* name_length) {
        if (!e->name) {
            status = kXmlBufferBadArgument;
            return false;
        }
        const uint32_t length = plat_strlen(e->name);
        *name_length = length;
        // "<name" and ">", the line break, the text's indentation.
        const uint64_t fixed =
            indentation_length(depth) + length + 3 + indentation_length(depth + 1);
        if (!room(fixed)) {
            return false;
        }
        put_indentation(depth);
        put_byte('<');
        put(e->name, length);
        for (const uXMLAttr* a = e->attributes; a; a = a->next) {
            const uint32_t attr_length = plat_strlen(a->name);
            // ' name="' before the value, '"' after it, and what the tag's end needs again.
            if (!room(uint64_t{attr_length} + 4 + fixed)) {
                return false;
            }
            put_byte(' ');
            put(a->name, attr_length);
            put("=\"", 2);
            if (a->value && !escaped(a->value)) {
                return false;
            }
            if (!room(1 + fixed)) {
                return false;
            }
            put_byte('"');
        }
        put_byte('>');
        if (e->first_child) {
            put_line_break();
            if (e->text) {
                put_indentation(depth + 1);
                if (!escaped(e->text) || !room(1)) {
                    return false;
                }
                put_line_break();
            }
        } else if (e->text) {
            return escaped(e->text);
        }
        return true;
    }

    bool close(const uXMLElement* e, uint32_t depth, uint32_t name_length) {
        const bool parent = e->first_child != nullptr;
        if (!room((parent ? indentation_length(depth) : 0) + uint64_t{name_length} + 4)) {
            return false;
        }
        if (parent) {
            put_indentation(depth);
        }
        put("</", 2);
        put(e->name, name_length);
        put_byte('>');
        put_line_break();
        return true;
    }
};

// Depth-first with the open ancestors on an explicit stack, so nesting depth is bounded only
// by memory. The element's own siblings are not part of it and are never visited.
uint32_t render_tree(Writer& out, const uXMLElement* root) {
    struct Open {
        const uXMLElement* element;
        uint32_t name_length;
    };
    XmlStack<Open, 32> open_parents;
    const uXMLElement* node = root;
    for (;;) {
        const uint32_t depth = open_parents.size();
        uint32_t name_length = 0;
        if (!out.open(node, depth, &name_length)) {
            return out.status;
        }
        if (node->first_child) {
            if (!open_parents.push(Open{node, name_length})) {
                return kXmlNoMemory;
            }
            node = node->first_child;
            continue;
        }
        if (!out.close(node, depth, name_length)) {
            return out.status;
        }
        for (;;) {
            if (open_parents.empty()) {
                return kXmlOk;
            }
            if (node->next_sibling) {
                node = node->next_sibling;
                break;
            }
            const Open parent = open_parents.top();
            open_parents.pop();
            node = parent.element;
            if (!out.close(node, open_parents.size(), parent.name_length)) {
                return out.status;
            }
        }
    }
}

}  // namespace

char* uXMLRenderToStrEx(const uXMLElement* element, bool declaration, bool indent,
                        bool line_breaks) {
    if (!element) {
        return nullptr;
    }
    uXMLBuffer* buffer = uXMLBufferCreate(kInitialCapacity, kGrowthStep);
    if (!buffer) {
        return nullptr;
    }
    Writer out{buffer, indent, line_breaks, kXmlOk, buffer->data, buffer->data + buffer->capacity};
    if (declaration) {
        // The first block always holds the declaration and its line break.
        out.put(kDeclaration, sizeof kDeclaration - 1);
        out.put_line_break();
    }
    if (render_tree(out, element) != kXmlOk || !out.room(1)) {
        uXMLBufferFree(buffer);
        return nullptr;
    }
    out.put_byte('\0');
    out.sync();
    return uXMLBufferDetach(buffer);
}

char* uXMLRenderToStr(const uXMLElement* element, bool declaration) {
    return uXMLRenderToStrEx(element, declaration, true, true);
}
