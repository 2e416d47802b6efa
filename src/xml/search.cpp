// Finding children by name and walking "/"-separated paths of child names.
#include "platform/format.h"
#include "platform/strings.h"
#include "xml/xml_errors.h"
#include "xml/xml_internal.h"
#include "xml/xml_tree.h"

namespace {

// End of the path step starting at step: the next "/" or the terminator.
const char* step_end(const char* step) {
    while (*step != '\0' && *step != '/') {
        ++step;
    }
    return step;
}

uint32_t span(const char* from, const char* to) {
    return static_cast<uint32_t>(to - from);
}

// A matching attribute without a value gives null, just as a missing one does, so the caller
// cannot tell the two apart.
const char* attr_value_n(const uXMLElement* element, const char* key, uint32_t key_length) {
    for (const uXMLAttr* a = element->attributes; a; a = a->next) {
        if (xml_name_matches(a->name, key, key_length)) {
            return a->value;
        }
    }
    return nullptr;
}

// Follows a relative path; a trailing "/" (an empty remainder) ends the walk where it is.
uXMLElement* walk_path(const uXMLElement* element, const char* path) {
    auto* at = const_cast<uXMLElement*>(element);
    // A null path, like an empty one, leaves the walk on the starting element.
    if (!at || !path) {
        return at;
    }
    const char* step = path;
    // Each step searches only the direct children of the element reached so far. From the start
    // element, "a/b/" finds child a, then its child b, and stops there. A leading "/" or a "//"
    // gives an empty step, which matches no name and ends the walk with null.
    while (*step != '\0' && at) {
        const char* end = step_end(step);
        at = xml_find_child_n(at, step, span(step, end));
        step = *end == '/' ? end + 1 : end;
    }
    return at;
}

}  // namespace

uXMLElement* xml_find_child_n(const uXMLElement* element, const char* key, uint32_t key_length) {
    for (uXMLElement* c = element ? element->first_child : nullptr; c; c = c->next_sibling) {
        if (xml_name_matches(c->name, key, key_length)) {
            return c;
        }
    }
    return nullptr;
}

uXMLElement* uXMLFindChild(const uXMLElement* element, const char* name) {
    return name ? xml_find_child_n(element, name, plat_strlen(name)) : nullptr;
}

// The cursor holds the sibling after the last match, not the match itself, so the returned child
// may be unlinked or freed before the next call. The element the cursor points at must stay alive
// until then. After the last sibling the cursor is null, and further calls keep returning null
// until it is set to kXmlCursorStart again.
uXMLElement* uXMLFindNextChild(const uXMLElement* element, const char* name, uXMLElement** cursor) {
    if (!element || !name || name[0] == '\0' || !cursor) {
        return nullptr;
    }
    uint32_t length = plat_strlen(name);
    uXMLElement* child = *cursor == kXmlCursorStart ? element->first_child : *cursor;
    for (; child; child = child->next_sibling) {
        if (xml_name_matches(child->name, name, length)) {
            *cursor = child->next_sibling;
            return child;
        }
    }
    *cursor = nullptr;
    return nullptr;
}

uint32_t uXMLCountChildren(const uXMLElement* element, const char* name) {
    if (!element || !name) {
        return 0;
    }
    uint32_t length = plat_strlen(name);
    uint32_t count = 0;
    for (const uXMLElement* c = element->first_child; c; c = c->next_sibling) {
        count += xml_name_matches(c->name, name, length) ? 1 : 0;
    }
    return count;
}

// A path that leads nowhere gives null, because uXMLGetText accepts the null element the walk
// returns.
const char* uXMLGetTextByPath(const uXMLElement* element, const char* path) {
    return uXMLGetText(walk_path(element, path));
}

uXMLElement* uXMLFindByPath(const uXMLElement* element, const char* path) {
    return walk_path(element, path);
}

// Unlike walk_path, the first step must name the element itself. With "cfg/item/id", element must
// be called cfg, item is looked up among its children, and id is read from item as an attribute or
// a child's text.
const char* uXMLGetValueByPath(const uXMLElement* element, const char* path) {
    if (!element || !path) {
        return nullptr;
    }
    while (*path == '/') {
        ++path;
    }
    const char* end = step_end(path);
    if (!xml_name_matches(element->name, path, span(path, end))) {
        return nullptr;
    }
    const uXMLElement* at = element;
    // The terminator is tested first, so end[1] is read only when end is at a "/". A single
    // trailing "/" therefore counts as the path's end.
    if (*end == '\0' || end[1] == '\0') {
        return at->text;
    }
    const char* step = end + 1;
    for (;;) {
        end = step_end(step);
        uint32_t length = span(step, end);
        if (*end == '\0' || end[1] == '\0') {
            // The last step names an attribute or, failing that, a child holding a text.
            const char* value = attr_value_n(at, step, length);
            return value ? value : uXMLGetText(xml_find_child_n(at, step, length));
        }
        at = xml_find_child_n(at, step, length);
        if (!at) {
            return nullptr;
        }
        step = end + 1;
    }
}

uint32_t uXMLSetTextByPath(uXMLElement* element, const char* path, const char* text, bool create) {
    if (!element || !path || path[0] == '\0' || path[0] == '/') {
        return kXmlBadArgument;
    }
    // An empty step inside the path could never be found nor created; refuse it before the
    // walk rather than leave created elements behind.
    for (const char* p = path; *p != '\0'; ++p) {
        if (p[0] == '/' && p[1] == '/') {
            return kXmlBadArgument;
        }
    }
    uXMLElement* at = element;
    const char* step = path;
    while (*step != '\0') {
        const char* end = step_end(step);
        uint32_t length = span(step, end);
        uXMLElement* child = xml_find_child_n(at, step, length);
        if (!child) {
            // Without create the tree is left unchanged when a step is missing.
            if (!create) {
                return kXmlNotFound;
            }
            child = uXMLCreateEmptyElement();
            if (!child) {
                return kXmlNoMemory;
            }
            // The step is not terminated inside path, so its bytes are copied by length rather
            // than passed to uXMLCreateElement.
            child->name = xml_copy_bytes(step, length);
            if (!child->name) {
                // The child is not linked yet, so nothing else would release it.
                uXMLFreeElement(child);
                return kXmlNoMemory;
            }
            // From here the tree owns the child, and it stays there even if a later step fails.
            uXMLAddChild(at, child);
        }
        at = child;
        step = *end == '/' ? end + 1 : end;
    }
    // A null or empty text removes the text of the element reached.
    return uXMLSetText(at, text);
}

uint32_t uXMLSetUIntByPath(uXMLElement* element, const char* path, uint32_t number, bool create) {
    // The largest value, 4294967295, needs ten digits and a terminator.
    char digits[16];
    plat_format(digits, sizeof digits, "%u", number);
    return uXMLSetTextByPath(element, path, digits, create);
}
