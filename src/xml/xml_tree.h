// The in-memory XML tree: elements with a name, one optional text, ordered attributes with
// unique names and ordered children. Plain records; every block comes from plat_alloc.
// Strings handed out stay valid until the element is changed or freed.
#pragma once

#include <cstdint>

#include "platform/checked.h"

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

// Construction and release. An element made here, copied or parsed belongs to the caller until
// it is added under a parent; the root of a tree is freed with uXMLFreeElement or
// uXMLReleaseElement, which free its whole subtree (never its siblings).

uXMLElement* uXMLCreateElement(const char* name, const char* text);
/* A new parentless element named name (copied) with text (copied; null or empty gives none).
   Null for a null or empty name, or when memory runs out. */
uXMLElement* uXMLCreateEmptyElement();
/* A new element with no name, text, attributes or children, for a caller that names it next.
   Null when memory runs out. */
uint32_t uXMLFreeElement(uXMLElement* element);
/* Frees element and everything under it, without recursion. Null is ignored. Always kXmlOk.
   The element must no longer be in a parent's list (see uXMLRemoveChild). */
uint32_t uXMLReleaseElement(uXMLElement** handle);
/* uXMLFreeElement(*handle), then *handle = null. A null handle is ignored. Always kXmlOk. */
uXMLElement* uXMLCopyElement(const uXMLElement* element, bool deep);
/* A new parentless copy of element: name, text and attributes, and with deep its whole
   subtree. Null for a null or nameless element, or when memory runs out (nothing is kept). */
bool uXMLElementsEqual(const uXMLElement* a, const uXMLElement* b);
/* True when both trees have the same names, texts, attributes in the same order and equal
   children in the same order; two nulls are equal, a null and a tree are not. */
WOM_WUR uint32_t uXMLAssignElement(uXMLElement* target, const uXMLElement* source);
/* Replaces target's name, text, attributes and children by a deep copy of source, which may be
   target itself or one of its descendants; target keeps its place among its siblings.
   kXmlBadArgument for a null target or source, kXmlNoMemory (target unchanged), else kXmlOk. */

// Name and text. The strings handed out are the element's own.

const char* uXMLGetName(const uXMLElement* element);
/* The element's name; null for a null or nameless element. */
const char* uXMLGetText(const uXMLElement* element);
/* The element's text; null for a null element or one without text (never empty). */
WOM_WUR uint32_t uXMLSetName(uXMLElement* element, const char* name);
/* Names element with a copy of name. kXmlBadArgument for a null element or a null or empty
   name (name unchanged); kXmlNoMemory leaves the element nameless; else kXmlOk. */
WOM_WUR uint32_t uXMLSetText(uXMLElement* element, const char* text);
/* uXMLSetTextN over the whole of text; null or empty text removes the text. */
WOM_WUR uint32_t uXMLSetTextN(uXMLElement* element, const char* bytes, uint32_t length);
/* Replaces the text by a copy of length bytes (a NUL among them ends the text early); null
   bytes, a zero length or a first byte of NUL remove it. kXmlBadArgument for a null element;
   kXmlNoMemory leaves the element without text; else kXmlOk. */

// Attributes, kept in the order first set; names are unique, values never empty.

const char* uXMLGetAttr(const uXMLElement* element, const char* name);
/* The value of attribute name, the element's own; null when absent or for null arguments. */
WOM_WUR uint32_t uXMLSetAttr(uXMLElement* element, const char* name, const char* value);
/* Sets attribute name to a copy of value, replacing an existing one; a null or empty value
   removes it. kXmlBadArgument for a null element or a null or empty name; kXmlNoMemory keeps
   the old value; else kXmlOk. */
uint32_t uXMLGetAttrCount(const uXMLElement* element);
/* The number of attributes; 0 for a null element. */
const char* uXMLGetAttrNameAt(const uXMLElement* element, uint32_t index);
/* The name of the attribute at index (from 0); null past the end. */
const char* uXMLGetAttrValueAt(const uXMLElement* element, uint32_t index);
/* The value of the attribute at index (from 0); null past the end. */
WOM_WUR uint32_t uXMLSetAttrIfOk(uXMLElement* element, uint32_t earlier, const char* name,
                                 const char* value);
/* The IfOk forms do nothing and hand back earlier unless it is kXmlOk, so a chain of steps
   reports its first failure; otherwise as uXMLSetAttr. */
WOM_WUR uint32_t uXMLSetULongAttrIfOk(uXMLElement* element, uint32_t earlier, const char* name,
                                      uint32_t number);
/* As uXMLSetAttrIfOk with number in decimal. */
WOM_WUR uint32_t uXMLSetLongAttr(uXMLElement* element, const char* name, int32_t number);
/* As uXMLSetAttr with number in decimal, a minus sign for a negative one. */
WOM_WUR uint32_t uXMLSetULongAttr(uXMLElement* element, const char* name, uint32_t number);
/* As uXMLSetAttr with number in decimal. */

// Children, in order; a parent owns its children and frees them with itself.

uint32_t uXMLAddChild(uXMLElement* parent, uXMLElement* child);
/* Appends child, which must be parentless, to parent's children in constant time; parent owns
   it from then on. A null parent or child is ignored. Always kXmlOk. */
WOM_WUR uint32_t uXMLAddNewChildIfOk(uXMLElement* parent, uint32_t earlier, const char* name,
                                     const char* text, uXMLElement** child_out);
/* Unless earlier is not kXmlOk (handed back, nothing done): appends a new child made as
   uXMLCreateElement(name, text) and stores it, owned by parent, in *child_out when child_out
   is given. kXmlBadArgument for a null parent, kXmlNoMemory (also for a null or empty name),
   else kXmlOk. On a failure *child_out is left as it was. */
WOM_WUR uint32_t uXMLAddNewLongChildIfOk(uXMLElement* parent, uint32_t earlier, const char* name,
                                         int32_t number, uXMLElement** child_out);
/* As uXMLAddNewChildIfOk with number in decimal as the text. */
uint32_t uXMLRemoveChild(uXMLElement* parent, uXMLElement* child, bool free_child);
/* Takes child out of parent's children; with free_child it is freed, otherwise the caller owns
   it again. A child not among parent's children, or a null argument, is ignored. Always
   kXmlOk. */
uint32_t uXMLGetChildCount(const uXMLElement* element);
/* The number of children, counted along the list; 0 for a null element. */
uXMLElement* uXMLGetChildAt(const uXMLElement* element, uint32_t index);
/* The child at index (from 0), still the parent's; null past the end or for a null element. */
const char* uXMLGetChildNameAt(const uXMLElement* element, uint32_t index);
/* The name of the child at index; null past the end. */
uXMLElement* uXMLGetNextSibling(const uXMLElement* element);
/* The element after element in its parent's list; null at the end or for a null element. */

// Searching by name and path. A path is child names joined by '/', relative to the element;
// names compare exactly. What is found stays the tree's.

uXMLElement* uXMLFindChild(const uXMLElement* element, const char* name);
/* The first child named name; null when there is none or for null arguments. */
uXMLElement* uXMLFindNextChild(const uXMLElement* element, const char* name, uXMLElement** cursor);
/* The next child named name after *cursor, which starts as kXmlCursorStart and is moved past
   each find; cleared (null) when the children are exhausted. Null then, or for null
   arguments or an empty name. */
uint32_t uXMLCountChildren(const uXMLElement* element, const char* name);
/* The number of children named name; 0 for null arguments. */
const char* uXMLGetTextByPath(const uXMLElement* element, const char* path);
/* The text of the element at path; null when a step is missing or it has no text. */
uXMLElement* uXMLFindByPath(const uXMLElement* element, const char* path);
/* The element at path (element itself for an empty or null path); null when a step is
   missing. A trailing '/' ends the walk where it is. */
const char* uXMLGetValueByPath(const uXMLElement* element, const char* path);
/* A path that starts with element's own name: "ROOT" gives its text, "ROOT/A/B" the attribute
   B of child A or, without one, the text of A's child B. Null when a step or the value is
   missing, the first step is not element's name, or for null arguments. */
WOM_WUR uint32_t uXMLSetTextByPath(uXMLElement* element, const char* path, const char* text,
                                   bool create);
/* Sets the text of the element at path as uXMLSetText, making each missing step with create.
   kXmlBadArgument for a null element, a null, empty or absolute path or an empty step;
   kXmlNotFound for a missing step without create; kXmlNoMemory (steps made so far stay); else
   what uXMLSetText returns. */
WOM_WUR uint32_t uXMLSetUIntByPath(uXMLElement* element, const char* path, uint32_t number,
                                   bool create);
/* As uXMLSetTextByPath with number in decimal. */
