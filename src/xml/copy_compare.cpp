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

// Name, text and attributes (same order) of one element, laid out as in the source: what shares
// the source's block shares the copy's, the rest gets blocks of its own, so copying a tree back
// and forth keeps its number of blocks. Null on failure, nothing left over.
uXMLElement* copy_node(const uXMLElement* source, bool allow_nameless) {
    if (!source->name && !allow_nameless) {
        return nullptr;
    }
    const bool name_in_block = (source->in_block & kXmlNameInBlock) != 0;
    const bool text_in_block = (source->in_block & kXmlTextInBlock) != 0 && source->text;
    const uint32_t text_length = text_in_block ? plat_strlen(source->text) : 0;
    char* area = nullptr;
    uXMLElement* copy = xml_new_element(name_in_block ? source->name : nullptr,
                                        name_in_block ? plat_strlen(source->name) : 0,
                                        text_length ? text_length + 1 : 0, &area);
    if (!copy) {
        return nullptr;
    }
    if (text_length) {
        plat_mem_copy(area, source->text, text_length + 1);
        copy->text = area;
        copy->in_block |= kXmlTextInBlock;
    }
    bool ok = true;
    if (source->name && !name_in_block) {
        copy->name = plat_strdup(source->name);
        ok = copy->name != nullptr;
    }
    if (ok && !text_in_block && source->text && source->text[0] != '\0') {
        copy->text = plat_strdup(source->text);
        ok = copy->text != nullptr;
    }
    if (!ok) {
        uXMLFreeElement(copy);
        return nullptr;
    }
    // The source's names are already unique, so records are appended at a kept tail.
    uXMLAttr** tail = &copy->attributes;
    for (const uXMLAttr* a = source->attributes; a; a = a->next) {
        const uint32_t value_length = a->value ? plat_strlen(a->value) : 0;
        uXMLAttr* record = xml_new_attr(a->name, plat_strlen(a->name), value_length);
        if (!record) {
            uXMLFreeElement(copy);
            return nullptr;
        }
        plat_mem_copy(record->value, a->value, value_length);
        *tail = record;
        tail = &record->next;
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
    // Whatever shares the copy's block must move out of it before that block goes.
    char* name = copy->name;
    char* text = copy->text;
    if ((copy->in_block & kXmlNameInBlock) && !(name = plat_strdup(copy->name))) {
        uXMLFreeElement(copy);
        return kXmlNoMemory;
    }
    if ((copy->in_block & kXmlTextInBlock) && !(text = plat_strdup(copy->text))) {
        if (copy->in_block & kXmlNameInBlock) {
            plat_free(name);
        }
        uXMLFreeElement(copy);
        return kXmlNoMemory;
    }
    xml_drop_name(target);
    xml_drop_text(target);
    xml_free_attr_list(target->attributes);
    for (uXMLElement* child = target->first_child; child;) {
        uXMLElement* next = child->next_sibling;
        uXMLFreeElement(child);
        child = next;
    }
    target->name = name;
    target->text = text;
    target->attributes = copy->attributes;
    target->first_child = copy->first_child;
    target->last_child = copy->last_child;
    plat_free(copy);
    return kXmlOk;
}
