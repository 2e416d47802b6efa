// Tree to text. The result is a new zero-terminated string freed with plat_free, or null when
// the element is absent or anything fails; no partial text is ever handed out.
#pragma once

#include <cstdint>

#include "platform/checked.h"
#include "xml/xml_tree.h"

char* uXMLRenderToStrEx(const uXMLElement* element, bool declaration, bool indent,
                        bool line_breaks);
/* The element and its descendants as a new terminated text (plat_free), after the declaration when
   asked for, with indentation and line breaks as asked; null for a null element or when memory runs
   out. */
char* uXMLRenderToStr(const uXMLElement* element, bool declaration);
/* Indented, one element per line. */
WOM_WUR uint32_t uXMLSaveToFile(const uXMLElement* element, const char* path);
/* Renders with declaration, indentation and line breaks and writes it through the file layer,
   which the caller has started (file_layer_init). kXmlFileBadArgument for a null argument,
   kXmlFileNoMemory when rendering fails, the file layer's code, else kXmlOk. */
