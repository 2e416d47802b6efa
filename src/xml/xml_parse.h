// Text to tree, for the subset the library renders: an optional declaration, elements,
// double-quoted attributes, one text per element, the five predefined entities and numeric
// character references.
#pragma once

#include <cstdint>

#include "platform/checked.h"
#include "xml/xml_tree.h"

// Deepest element nesting accepted, root included; a deeper document is malformed.
inline constexpr uint32_t kXmlMaxDepth = 512;

WOM_WUR uint32_t uXMLParseBuf(const char* bytes, uint32_t length, uXMLElement** root);
/* Parses length bytes into a new tree whose root *root receives, the caller's to free with
   uXMLFreeElement; *root is null on failure. The bytes need not be terminated and are never
   read past length. kXmlBadArgument for a null root or bytes, a length of 0 or above
   INT32_MAX; kXmlMalformed, kXmlBadCharacter, kXmlTruncated, kXmlNoMemory; else kXmlOk. */
WOM_WUR uint32_t uXMLParseStr(const char* text, uXMLElement** root);
/* uXMLParseBuf over the terminated text (kXmlBadArgument for null or empty text). */
WOM_WUR uint32_t uXMLLoadFromFile(uXMLElement** root, const char* path);
/* uXMLParseBuf over the whole file at path, read through the file layer, which the caller has
   started (file_layer_init). kXmlFileBadArgument, kXmlFileNoMemory, the file layer's code,
   else the codes of uXMLParseBuf. */
