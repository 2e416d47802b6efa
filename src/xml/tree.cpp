// Element records: construction, release, name and text, and the child list.
#include <cstring>

#include "platform/format.h"
#include "platform/memory.h"
#include "platform/strings.h"
#include "xml/xml_errors.h"
#include "xml/xml_internal.h"
#include "xml/xml_tree.h"

namespace {

// The record is going: nothing in it is reset, and only blocks of their own are freed (a
// parsed element keeps its name, text and attributes in its own block).
void free_record(uXMLElement* element) {
    if (element->name && !(element->in_block & kXmlNameInBlock)) {
        plat_free(element->name);
    }
    if (element->text && !(element->in_block & kXmlTextInBlock)) {
        plat_free(element->text);
    }
    if (element->attributes) {  // most elements have none: no call for them
        xml_free_attr_list(element->attributes);
    }
    plat_free(element);
}

}  // namespace

char* xml_copy_bytes(const char* bytes, uint32_t length) {
    if (length == UINT32_MAX) {
        return nullptr;
    }
    auto* copy = static_cast<char*>(plat_alloc(length + 1));
    if (copy) {
        plat_mem_copy(copy, bytes, length);
        copy[length] = '\0';
    }
    return copy;
}

bool xml_name_matches(const char* stored, const char* key, uint32_t key_length) {
    if (!stored || !key || key_length == 0) {
        return false;
    }
    for (uint32_t i = 0; i < key_length; ++i) {
        // A shorter stored name ends with its terminator, which differs from every key byte
        // unless the key itself holds a zero; that zero never matches a name.
        if (stored[i] != key[i] || key[i] == '\0') {
            return false;
        }
    }
    return stored[key_length] == '\0';
}

void xml_drop_name(uXMLElement* element) {
    if (!(element->in_block & kXmlNameInBlock)) {
        plat_free(element->name);
    }
    element->name = nullptr;
    element->in_block &= static_cast<uint8_t>(~kXmlNameInBlock);
}

void xml_drop_text(uXMLElement* element) {
    if (!(element->in_block & kXmlTextInBlock)) {
        plat_free(element->text);
    }
    element->text = nullptr;
    element->in_block &= static_cast<uint8_t>(~kXmlTextInBlock);
}

uXMLElement* uXMLCreateEmptyElement() {
    return xml_new_element(nullptr, 0, 0, nullptr);
}

// Built elements keep name and text in blocks of their own: a tree that is being built is
// usually changed, and each change then frees and makes exactly one block.
uXMLElement* uXMLCreateElement(const char* name, const char* text) {
    if (!name || name[0] == '\0') {
        return nullptr;
    }
    uXMLElement* element = uXMLCreateEmptyElement();
    if (!element) {
        return nullptr;
    }
    element->name = plat_strdup(name);
    if (element->name && text && text[0] != '\0') {
        element->text = plat_strdup(text);
        if (!element->text) {
            free_record(element);
            return nullptr;
        }
    }
    if (!element->name) {
        free_record(element);
        return nullptr;
    }
    return element;
}

uint32_t uXMLFreeElement(uXMLElement* element) {
    if (!element) {
        return kXmlOk;
    }
    // Descendants wait in one list threaded through their sibling links. A node with children
    // hands its first child its place at the head, the child linking back to it, until the
    // node is bare and goes; every node is touched once per child, never a list walked twice.
    // No recursion, so no depth limit, and freeing never needs memory. The element's own
    // siblings are never touched.
    uXMLElement* pending = element->first_child;
    free_record(element);
    while (pending) {
        uXMLElement* node = pending;
#if defined(__GNUC__)
        // The next node is known before this one is done with: its record is fetched meanwhile.
        __builtin_prefetch(node->next_sibling);
#endif
        if (uXMLElement* child = node->first_child) {
            node->first_child = child->next_sibling;
            child->next_sibling = node;
            pending = child;
        } else {
            pending = node->next_sibling;
            free_record(node);
        }
    }
    return kXmlOk;
}

uint32_t uXMLReleaseElement(uXMLElement** handle) {
    if (handle) {
        uXMLFreeElement(*handle);
        *handle = nullptr;
    }
    return kXmlOk;
}

const char* uXMLGetName(const uXMLElement* element) {
    return element ? element->name : nullptr;
}

const char* uXMLGetText(const uXMLElement* element) {
    return element ? element->text : nullptr;
}

uint32_t uXMLSetName(uXMLElement* element, const char* name) {
    if (!element || !name || name[0] == '\0') {
        return kXmlBadArgument;
    }
    // Copied before the old name goes: the new one may be the old one.
    char* copy = plat_strdup(name);
    xml_drop_name(element);
    element->name = copy;
    return copy ? kXmlOk : kXmlNoMemory;
}

uint32_t uXMLSetTextN(uXMLElement* element, const char* bytes, uint32_t length) {
    if (!element) {
        return kXmlBadArgument;
    }
    if (!bytes || length == 0 || bytes[0] == '\0') {
        xml_drop_text(element);
        return kXmlOk;
    }
    // Copied before the old text goes: the new one may be (part of) the old one.
    char* copy = xml_copy_bytes(bytes, length);
    xml_drop_text(element);
    element->text = copy;
    return copy ? kXmlOk : kXmlNoMemory;
}

uint32_t uXMLSetText(uXMLElement* element, const char* text) {
    return uXMLSetTextN(element, text, text ? plat_strlen(text) : 0);
}

uint32_t uXMLAddChild(uXMLElement* parent, uXMLElement* child) {
    if (!parent || !child) {
        return kXmlOk;
    }
    if (parent->last_child) {
        parent->last_child->next_sibling = child;
    } else {
        parent->first_child = child;
    }
    // A root has no siblings; should the child bring some, they are part of the list now.
    uXMLElement* tail = child;
    while (tail->next_sibling) {
        tail = tail->next_sibling;
    }
    parent->last_child = tail;
    return kXmlOk;
}

uint32_t uXMLAddNewChildIfOk(uXMLElement* parent, uint32_t earlier, const char* name,
                             const char* text, uXMLElement** child_out) {
    if (earlier != kXmlOk) {
        return earlier;
    }
    // Without a parent the new child would belong to nobody and leak.
    if (!parent) {
        return kXmlBadArgument;
    }
    uXMLElement* child = uXMLCreateElement(name, text);
    if (!child) {
        return kXmlNoMemory;
    }
    uXMLAddChild(parent, child);
    if (child_out) {
        *child_out = child;
    }
    return kXmlOk;
}

uint32_t uXMLAddNewLongChildIfOk(uXMLElement* parent, uint32_t earlier, const char* name,
                                 int32_t number, uXMLElement** child_out) {
    if (earlier != kXmlOk) {
        return earlier;
    }
    char digits[32];
    plat_format(digits, sizeof digits, "%ld", static_cast<long>(number));
    return uXMLAddNewChildIfOk(parent, kXmlOk, name, digits, child_out);
}

uint32_t uXMLRemoveChild(uXMLElement* parent, uXMLElement* child, bool free_child) {
    if (!parent || !child) {
        return kXmlOk;
    }
    uXMLElement* before = nullptr;
    for (uXMLElement** link = &parent->first_child; *link; link = &(*link)->next_sibling) {
        if (*link == child) {
            *link = child->next_sibling;
            if (parent->last_child == child) {
                parent->last_child = before;
            }
            child->next_sibling = nullptr;
            if (free_child) {
                uXMLFreeElement(child);
            }
            break;
        }
        before = *link;
    }
    return kXmlOk;
}

uint32_t uXMLGetChildCount(const uXMLElement* element) {
    uint32_t count = 0;
    for (const uXMLElement* c = element ? element->first_child : nullptr; c; c = c->next_sibling) {
        ++count;
    }
    return count;
}

uXMLElement* uXMLGetChildAt(const uXMLElement* element, uint32_t index) {
    uXMLElement* child = element ? element->first_child : nullptr;
    while (child && index > 0) {
        child = child->next_sibling;
        --index;
    }
    return child;
}

const char* uXMLGetChildNameAt(const uXMLElement* element, uint32_t index) {
    return uXMLGetName(uXMLGetChildAt(element, index));
}

uXMLElement* uXMLGetNextSibling(const uXMLElement* element) {
    return element ? element->next_sibling : nullptr;
}
