// The attributes of one start tag, gathered first and linked to the element at its end.
// A later attribute of a name replaces an earlier one and moves last, and an empty value
// removes it; so the result is each name's last occurrence, in the order of those last
// occurrences, without the empty ones. Resolving that once per tag keeps a tag with n
// attributes linear instead of quadratic, whatever a document repeats.
#pragma once

#include <cstdint>

#include "platform/checked.h"
#include "xml/xml_stack.h"
#include "xml/xml_tree.h"

class XmlAttrCollector {
  public:
    XmlAttrCollector() = default;
    XmlAttrCollector(const XmlAttrCollector&) = delete;
    XmlAttrCollector& operator=(const XmlAttrCollector&) = delete;
    ~XmlAttrCollector();

    // Copies the name and decodes the value's entities: kXmlNoMemory, or kXmlMalformed for a
    // reference that names no character.
    WOM_WUR uint32_t add(const char* name, uint32_t name_length, const char* value,
                         uint32_t value_length);
    // Links the surviving attributes to the element (which has none yet) and frees the rest.
    WOM_WUR uint32_t finish(uXMLElement* element);

  private:
    struct Pending {
        uXMLAttr* record;  // value may be null: an empty value, which only removes
        uint32_t name_length;
        uint32_t hash;
    };
    void release_all();
    bool mark_superseded_small();
    bool mark_superseded_hashed();

    XmlStack<Pending, 16> pending_;
};
