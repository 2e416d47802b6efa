// Helpers shared by the library's own files; not part of its interface.
#pragma once

#include <cstdint>

#include "xml/xml_tree.h"

// A new terminated copy of exactly length bytes, or null.
char* xml_copy_bytes(const char* bytes, uint32_t length);

// Exact, case-sensitive match of a stored name against a key with its length; an absent or
// empty key matches nothing.
bool xml_name_matches(const char* stored, const char* key, uint32_t key_length);

// First child whose name matches the key, or null.
uXMLElement* xml_find_child_n(const uXMLElement* element, const char* key, uint32_t key_length);

void xml_free_attr_list(uXMLAttr* list);

// Takes a complete record: unlinks and frees any attribute of the same name, then appends it.
void xml_adopt_attr(uXMLElement* element, uXMLAttr* record);

// A copy of name, text, attributes and (when deep) all descendants; null on any failure.
// The name may be absent in the source when allow_nameless is set.
uXMLElement* xml_copy_tree(const uXMLElement* element, bool deep, bool allow_nameless);
