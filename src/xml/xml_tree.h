// The in-memory XML tree: elements with a name, one optional text, ordered attributes with
// unique names and ordered children. Plain records; every block comes from plat_alloc.
// Strings handed out stay valid until the element is changed or freed.
#pragma once

#include <cstdint>

// An attribute is one block, the record with its name and value behind it, or lives in the
// block of the element it was parsed with.
struct uXMLAttr {
    char* name;   // owned, never empty
    char* value;  // owned, never empty
    uXMLAttr* next;
    bool in_element_block;  // the library's own: goes with the element's block
};

struct uXMLElement {
    char* name;                 // owned; absent only in an element not yet named
    char* text;                 // owned; never stored empty
    uXMLAttr* attributes;       // list head, in rendering order
    uXMLElement* first_child;   // list head
    uXMLElement* next_sibling;  // belongs to the parent's child list
    uXMLElement* last_child;    // list tail, so that appending takes constant time
    uint8_t in_block;           // the library's own: which of name and text share this block
};

// Start value of a uXMLFindNextChild cursor (all bits set).
inline uXMLElement* const kXmlCursorStart = reinterpret_cast<uXMLElement*>(~uintptr_t{0});

// Construction and release.
uXMLElement* uXMLCreateElement(const char* name, const char* text);
uXMLElement* uXMLCreateEmptyElement();
uint32_t uXMLFreeElement(uXMLElement* element);
uint32_t uXMLReleaseElement(uXMLElement** handle);
uXMLElement* uXMLCopyElement(const uXMLElement* element, bool deep);
bool uXMLElementsEqual(const uXMLElement* a, const uXMLElement* b);
uint32_t uXMLAssignElement(uXMLElement* target, const uXMLElement* source);

// Name and text.
const char* uXMLGetName(const uXMLElement* element);
const char* uXMLGetText(const uXMLElement* element);
uint32_t uXMLSetName(uXMLElement* element, const char* name);
uint32_t uXMLSetText(uXMLElement* element, const char* text);
uint32_t uXMLSetTextN(uXMLElement* element, const char* bytes, uint32_t length);

// Attributes.
const char* uXMLGetAttr(const uXMLElement* element, const char* name);
uint32_t uXMLSetAttr(uXMLElement* element, const char* name, const char* value);
uint32_t uXMLGetAttrCount(const uXMLElement* element);
const char* uXMLGetAttrNameAt(const uXMLElement* element, uint32_t index);
const char* uXMLGetAttrValueAt(const uXMLElement* element, uint32_t index);
uint32_t uXMLSetAttrIfOk(uXMLElement* element, uint32_t earlier, const char* name,
                         const char* value);
uint32_t uXMLSetULongAttrIfOk(uXMLElement* element, uint32_t earlier, const char* name,
                              uint32_t number);
uint32_t uXMLSetLongAttr(uXMLElement* element, const char* name, int32_t number);
uint32_t uXMLSetULongAttr(uXMLElement* element, const char* name, uint32_t number);

// Children.
uint32_t uXMLAddChild(uXMLElement* parent, uXMLElement* child);
// The new child is stored in *child_out when child_out is given and the call adds it.
uint32_t uXMLAddNewChildIfOk(uXMLElement* parent, uint32_t earlier, const char* name,
                             const char* text, uXMLElement** child_out);
uint32_t uXMLAddNewLongChildIfOk(uXMLElement* parent, uint32_t earlier, const char* name,
                                 int32_t number, uXMLElement** child_out);
uint32_t uXMLRemoveChild(uXMLElement* parent, uXMLElement* child, bool free_child);
uint32_t uXMLGetChildCount(const uXMLElement* element);
uXMLElement* uXMLGetChildAt(const uXMLElement* element, uint32_t index);
const char* uXMLGetChildNameAt(const uXMLElement* element, uint32_t index);
uXMLElement* uXMLGetNextSibling(const uXMLElement* element);

// Searching by name and path.
uXMLElement* uXMLFindChild(const uXMLElement* element, const char* name);
// *cursor starts as kXmlCursorStart; it is cleared when the children are exhausted.
uXMLElement* uXMLFindNextChild(const uXMLElement* element, const char* name, uXMLElement** cursor);
uint32_t uXMLCountChildren(const uXMLElement* element, const char* name);
const char* uXMLGetTextByPath(const uXMLElement* element, const char* path);
uXMLElement* uXMLFindByPath(const uXMLElement* element, const char* path);
const char* uXMLGetValueByPath(const uXMLElement* element, const char* path);
uint32_t uXMLSetTextByPath(uXMLElement* element, const char* path, const char* text, bool create);
uint32_t uXMLSetUIntByPath(uXMLElement* element, const char* path, uint32_t number, bool create);
