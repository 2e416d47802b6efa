// Tree to text: optional declaration, two-space indentation, one element per line.
#include "platform/memory.h"
#include "xml/xml_buffer.h"
#include "xml/xml_errors.h"
#include "xml/xml_render.h"
#include "xml/xml_stack.h"

namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
constexpr uint32_t kInitialCapacity = 256;
constexpr uint32_t kGrowthStep = 128;
constexpr char kSpaces[] = "                                                                ";
constexpr uint32_t kSpaceRun = sizeof kSpaces - 1;

// Writes into the buffer until the first failure; after that every write is skipped, so the
// first failing append ends the rendering with its code.
struct Writer {
    uXMLBuffer* buffer;
    bool indent;
    bool line_breaks;
    uint32_t status;

    void bytes(const char* data, uint32_t length) {
        if (status == kXmlOk) {
            status = uXMLBufferAppend(buffer, data, length);
        }
    }
    void text(const char* s) {
        if (status == kXmlOk) {
            status = uXMLBufferAppendStr(buffer, s);
        }
    }
    void line_break() {
        if (line_breaks) {
            bytes("\n", 1);
        }
    }
    void indentation(uint32_t depth) {
        if (!indent) {
            return;
        }
        uint32_t spaces = depth * 2;
        while (spaces > 0 && status == kXmlOk) {
            uint32_t run = spaces < kSpaceRun ? spaces : kSpaceRun;
            bytes(kSpaces, run);
            spaces -= run;
        }
    }
    // Runs of ordinary bytes go in at once; only the five markup characters are replaced.
    void escaped(const char* s) {
        const char* run = s;
        for (;; ++s) {
            const char* entity = nullptr;
            switch (*s) {
                case '<': entity = "&lt;"; break;
                case '>': entity = "&gt;"; break;
                case '&': entity = "&amp;"; break;
                case '\'': entity = "&apos;"; break;
                case '"': entity = "&quot;"; break;
                case '\0': break;
                default: continue;
            }
            bytes(run, static_cast<uint32_t>(s - run));
            if (!entity) {
                return;
            }
            text(entity);
            run = s + 1;
        }
    }

    void open(const uXMLElement* e, uint32_t depth) {
        indentation(depth);
        bytes("<", 1);
        text(e->name);
        for (const uXMLAttr* a = e->attributes; a; a = a->next) {
            bytes(" ", 1);
            text(a->name);
            bytes("=\"", 2);
            if (a->value) {
                escaped(a->value);
            }
            bytes("\"", 1);
        }
        bytes(">", 1);
        if (e->first_child) {
            line_break();
            if (e->text) {
                indentation(depth + 1);
                escaped(e->text);
                line_break();
            }
        } else if (e->text) {
            escaped(e->text);
        }
    }

    void close(const uXMLElement* e, uint32_t depth) {
        if (e->first_child) {
            indentation(depth);
        }
        bytes("</", 2);
        text(e->name);
        bytes(">", 1);
        line_break();
    }
};

// Depth-first with the open ancestors on an explicit stack, so nesting depth is bounded only
// by memory. The element's own siblings are not part of it and are never visited.
uint32_t render_tree(Writer& out, const uXMLElement* root) {
    XmlStack<const uXMLElement*, 32> open_parents;
    const uXMLElement* node = root;
    for (;;) {
        uint32_t depth = open_parents.size();
        out.open(node, depth);
        if (out.status != kXmlOk) {
            return out.status;
        }
        if (node->first_child) {
            if (!open_parents.push(node)) {
                return kXmlNoMemory;
            }
            node = node->first_child;
            continue;
        }
        out.close(node, depth);
        for (;;) {
            if (out.status != kXmlOk) {
                return out.status;
            }
            if (open_parents.empty()) {
                return kXmlOk;
            }
            if (node->next_sibling) {
                node = node->next_sibling;
                break;
            }
            node = open_parents.top();
            open_parents.pop();
            out.close(node, open_parents.size());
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
    Writer out{buffer, indent, line_breaks, kXmlOk};
    if (declaration) {
        out.bytes(kDeclaration, sizeof kDeclaration - 1);
        out.line_break();
    }
    if (out.status != kXmlOk || render_tree(out, element) != kXmlOk) {
        uXMLBufferFree(buffer);
        return nullptr;
    }
    out.bytes("", 1);
    if (out.status != kXmlOk) {
        uXMLBufferFree(buffer);
        return nullptr;
    }
    return uXMLBufferDetach(buffer);
}

char* uXMLRenderToStr(const uXMLElement* element, bool declaration) {
    return uXMLRenderToStrEx(element, declaration, true, true);
}
