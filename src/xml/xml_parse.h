// Text to tree, for the subset the library renders: an optional declaration, elements,
// double-quoted attributes, one text per element, the five predefined entities and numeric
// character references.
#pragma once

#include <cstdint>

#include "platform/checked.h"
#include "xml/xml_tree.h"

// Deepest element nesting accepted, root included; a deeper document is malformed.
inline constexpr uint32_t kXmlMaxDepth = 512;

// The bytes need not be terminated and are never read past length.
WOM_WUR uint32_t uXMLParseBuf(const char* bytes, uint32_t length, uXMLElement** root);
WOM_WUR uint32_t uXMLParseStr(const char* text, uXMLElement** root);
// Reads through the file layer, which the caller has started (file_layer_init).
WOM_WUR uint32_t uXMLLoadFromFile(uXMLElement** root, const char* path);
