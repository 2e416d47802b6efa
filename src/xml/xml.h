// The whole XML library: tree, rendering, parsing and their result codes.
#pragma once

#include "xml/xml_errors.h"
#include "xml/xml_parse.h"
#include "xml/xml_render.h"
#include "xml/xml_tree.h"
