// Copying, comparing and assigning whole trees. All three walk with an explicit stack, so a
// tree nested deeper than the call stack could bear is still handled.
#include "platform/memory.h"
#include "platform/strings.h"
#include "xml/xml_errors.h"
#include "xml/xml_internal.h"
#include "xml/xml_stack.h"
#include "xml/xml_tree.h"

namespace {

constexpr uint32_t kInlineFrames = 32;

char* copy_optional(const char* text) {
    return text && text[0] != '\0' ? plat_strdup(text) : nullptr;
}

// Name, text and attributes (same order) of one element; null on failure, nothing left over.
uXMLElement* copy_node(const uXMLElement* source, bool allow_nameless) {
    if (!source->name && !allow_nameless) {
        return nullptr;
    }
    uXMLElement* copy = uXMLCreateEmptyElement();
    if (!copy) {
        return nullptr;
    }
    bool ok = true;
    if (source->name) {
        copy->name = plat_strdup(source->name);
        ok = copy->name != nullptr;
    }
    if (ok && source->text && source->text[0] != '\0') {
        copy->text = copy_optional(source->text);
        ok = copy->text != nullptr;
    }
    // The source's names are already unique, so records are appended at a kept tail.
    uXMLAttr** tail = &copy->attributes;
    for (const uXMLAttr* a = source->attributes; ok && a; a = a->next) {
        auto* record = static_cast<uXMLAttr*>(plat_alloc(sizeof(uXMLAttr)));
        if (!record) {
            ok = false;
            break;
        }
        *record = uXMLAttr{plat_strdup(a->name), plat_strdup(a->value), nullptr};
        *tail = record;
        tail = &record->next;
        ok = record->name && record->value;
    }
    if (!ok) {
        uXMLFreeElement(copy);
        return nullptr;
    }
    return copy;
}

bool same_text(const char* a, const char* b) {
    if (!a || !b) {
        return a == b;
    }
    return plat_strcmp(a, b) == 0;
}

bool same_node(const uXMLElement* a, const uXMLElement* b) {
    if (!same_text(a->name, b->name) || !same_text(a->text, b->text)) {
        return false;
    }
    const uXMLAttr* x = a->attributes;
    const uXMLAttr* y = b->attributes;
    for (; x && y; x = x->next, y = y->next) {
        if (!same_text(x->name, y->name) || !same_text(x->value, y->value)) {
            return false;
        }
    }
    return !x && !y;
}

}  // namespace

uXMLElement* xml_copy_tree(const uXMLElement* source, bool deep, bool allow_nameless) {
    if (!source) {
        return nullptr;
    }
    uXMLElement* root = copy_node(source, allow_nameless);
    if (!root || !deep || !source->first_child) {
        return root;
    }
    struct Frame {
        const uXMLElement* next_source;  // next child to copy at this level
        uXMLElement* parent;             // its copy's parent
        uXMLElement* tail;               // last copy linked under parent
    };
    XmlStack<Frame, kInlineFrames> stack;
    if (!stack.push({source->first_child, root, nullptr})) {
        uXMLFreeElement(root);
        return nullptr;
    }
    while (!stack.empty()) {
        Frame& level = stack.top();
        const uXMLElement* from = level.next_source;
        if (!from) {
            stack.pop();
            continue;
        }
        level.next_source = from->next_sibling;
        uXMLElement* copy = copy_node(from, false);
        if (!copy) {
            uXMLFreeElement(root);
            return nullptr;
        }
        // Linked at once, so freeing the root frees every copy made so far.
        (level.tail ? level.tail->next_sibling : level.parent->first_child) = copy;
        level.parent->last_child = copy;
        level.tail = copy;
        if (from->first_child && !stack.push({from->first_child, copy, nullptr})) {
            uXMLFreeElement(root);
            return nullptr;
        }
    }
    return root;
}

uXMLElement* uXMLCopyElement(const uXMLElement* element, bool deep) {
    return xml_copy_tree(element, deep, false);
}

bool uXMLElementsEqual(const uXMLElement* a, const uXMLElement* b) {
    if (!a || !b) {
        return a == b;
    }
    if (a == b) {
        return true;
    }
    if (!same_node(a, b)) {
        return false;
    }
    struct Frame {
        const uXMLElement* a;
        const uXMLElement* b;
    };
    XmlStack<Frame, kInlineFrames> stack;
    // Only a tree nested deeper than the inline frames can need memory here; when that is
    // refused no equality can be shown, so the answer is false.
    if (!stack.push({a->first_child, b->first_child})) {
        return false;
    }
    while (!stack.empty()) {
        Frame& level = stack.top();
        const uXMLElement* x = level.a;
        const uXMLElement* y = level.b;
        if (!x || !y) {
            if (x != y) {
                return false;  // child lists of different lengths
            }
            stack.pop();
            continue;
        }
        if (!same_node(x, y)) {
            return false;
        }
        level.a = x->next_sibling;
        level.b = y->next_sibling;
        if ((x->first_child || y->first_child) && !stack.push({x->first_child, y->first_child})) {
            return false;
        }
    }
    return true;
}

uint32_t uXMLAssignElement(uXMLElement* target, const uXMLElement* source) {
    if (!target || !source) {
        return kXmlBadArgument;
    }
    // The whole copy is made before the target changes: the source may be the target itself
    // or one of its descendants, and a failure then leaves the target as it was.
    uXMLElement* copy = xml_copy_tree(source, true, true);
    if (!copy) {
        return kXmlNoMemory;
    }
    plat_free(target->name);
    plat_free(target->text);
    xml_free_attr_list(target->attributes);
    for (uXMLElement* child = target->first_child; child;) {
        uXMLElement* next = child->next_sibling;
        uXMLFreeElement(child);
        child = next;
    }
    target->name = copy->name;
    target->text = copy->text;
    target->attributes = copy->attributes;
    target->first_child = copy->first_child;
    target->last_child = copy->last_child;
    plat_free(copy);
    return kXmlOk;
}
