// Tree to text. The result is a new zero-terminated string freed with plat_free, or null when
// the element is absent or anything fails; no partial text is ever handed out.
#pragma once

#include <cstdint>

#include "platform/checked.h"
#include "xml/xml_tree.h"

char* uXMLRenderToStrEx(const uXMLElement* element, bool declaration, bool indent,
                        bool line_breaks);
// Indented, one element per line.
char* uXMLRenderToStr(const uXMLElement* element, bool declaration);
// Renders with declaration, indentation and line breaks and writes it through the file layer,
// which the caller has started (file_layer_init).
WOM_WUR uint32_t uXMLSaveToFile(const uXMLElement* element, const char* path);
