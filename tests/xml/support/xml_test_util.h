// Small helpers for the XML tests: owning handles and renderings as std::string.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/plat_ptr.h"
#include "support/codes.h"
#include "support/mem_session.h"
#include "xml/xml.h"
#include "xml/xml_errors.h"
#include "xml/xml_tree_holder.h"

using Tree = XmlTree;

// A new element held by the tree; an empty tree when it cannot be made.
inline Tree make(const char* name, const char* text = nullptr) {
    return Tree(uXMLCreateElement(name, text));
}

// Adds a child and hands it back (the parent owns it); null, with a test failure, when the
// library refuses.
inline uXMLElement* add(uXMLElement* parent, const char* name, const char* text = nullptr) {
    uXMLElement* child = nullptr;
    EXPECT_CODE(uXMLAddNewChildIfOk(parent, 0, name, text, &child), kXmlOk);
    return child;
}

// The rendering, or "<null>" when rendering gave nothing.
inline std::string render(const uXMLElement* e, bool declaration = false, bool indent = false,
                          bool line_breaks = false) {
    PlatPtr<char> text(uXMLRenderToStrEx(e, declaration, indent, line_breaks));
    return text ? std::string(text.get()) : "<null>";
}

// Parses from a heap block of exactly the document's size, so the sanitizer catches any read
// past the given length: the parse's code, the root in *out (empty on failure). A failed parse
// that hands back an element fails the test.
inline uint32_t parse_exact(std::string_view doc, Tree* out) {
    std::unique_ptr<char[]> block(new char[doc.size() ? doc.size() : 1]);
    if (!doc.empty()) {
        doc.copy(block.get(), doc.size());
    }
    uXMLElement* root = reinterpret_cast<uXMLElement*>(1);  // must be overwritten
    uint32_t rc = uXMLParseBuf(block.get(), static_cast<uint32_t>(doc.size()), &root);
    if (rc != 0 && root != nullptr) {
        ADD_FAILURE() << "a failed parse must hand back no element";
        root = nullptr;
    }
    out->reset(root);
    return rc;
}
