// The attributes of one start tag, gathered first and stored with the element at its end.
// A later attribute of a name replaces an earlier one and moves last, and an empty value
// removes it; so the result is each name's last occurrence, in the order of those last
// occurrences, without the empty ones. Resolving that once per tag keeps a tag with n
// attributes linear instead of quadratic, whatever a document repeats. The names and the
// values without a reference stay in the parsed bytes, and decoded values in the collector,
// until the element's block exists; records, names and values then go into that one block.
#pragma once

#include <cstdint>

#include "platform/checked.h"
#include "xml/xml_errors.h"
#include "xml/xml_stack.h"
#include "xml/xml_tree.h"

class XmlAttrCollector {
  public:
    XmlAttrCollector() = default;
    XmlAttrCollector(const XmlAttrCollector&) = delete;
    XmlAttrCollector& operator=(const XmlAttrCollector&) = delete;
    ~XmlAttrCollector();
    /* Frees the decoded values' block when it outgrew the inline room. */

    WOM_WUR uint32_t add(const char* name, uint32_t name_length, const char* value,
                         uint32_t value_length);
    WOM_WUR uint32_t add_scanned(const char* name, uint32_t name_length, const char* value,
                                 uint32_t value_length, bool reference);
    /* As add, for a value already known to hold an "&" (reference) or not. */
    /* Keeps the name and a value without "&" where they are (the bytes must outlive the
       collector) and decodes any other value's entities: 0, kXmlNoMemory, or kXmlMalformed for
       a reference that names no character. */
    WOM_WUR uint32_t resolve(uint32_t* bytes);
    /* Settles which attributes survive and stores in *bytes the room their records, names and
       values need (a multiple of the records' alignment): 0, or kXmlNoMemory. */
    void place(uXMLElement* element, char* area);
    /* Writes the survivors resolve settled into area (the room it asked for, aligned for
       records) as the element's attribute list, which is empty before; nothing before a
       successful resolve. */

  private:
    struct Pending {
        const char* name;
        uint32_t name_length;
        uint32_t hash;          // set only where a table is used, 0 before
        const char* raw_value;  // the document's own bytes when they hold no reference
        uint32_t value_offset;  // else the decoded value's place in values_
        uint32_t value_length;  // 0: an empty value, which only removes
        bool superseded;
    };
    WOM_WUR uint32_t add_decoded(const char* name, uint32_t name_length, const char* value,
                                 uint32_t value_length);
    /* add_scanned's path for a value with a reference: decodes it into values_. */
    WOM_WUR uint32_t resolve_pending(uint32_t* bytes);
    /* resolve for at least one gathered attribute. */
    void place_records(uXMLElement* element, char* area);
    /* place for at least one survivor. */
    void free_values();
    /* Frees values_, which outgrew the inline room. */
    bool same_name(const Pending& a, const Pending& b) const;
    /* Equal hashes, lengths and name bytes. */
    void mark_superseded_small();
    /* Marks each record whose name occurs again later, by comparing every pair; for few records. */
    bool mark_superseded_hashed();
    /* The same through a hash table; false (nothing marked) when the table cannot be allocated. */
    bool reserve_values(uint32_t more);
    /* Room for more decoded bytes in values_; false (values_ unchanged) when it cannot grow. */

    XmlStack<Pending, 16> pending_;
    static constexpr uint32_t kInlineValues = 512;
    char inline_values_[kInlineValues];
    char* values_ = inline_values_;
    uint32_t values_used_ = 0;
    uint32_t values_capacity_ = kInlineValues;
    uint32_t survivors_ = 0;  // counted by resolve for place
};

// The collector's calls that every element makes are inline: most elements have few attributes
// or none, and for those a call of its own cost more than its work.

inline XmlAttrCollector::~XmlAttrCollector() {
    if (values_ != inline_values_) {
        free_values();
    }
}

inline uint32_t XmlAttrCollector::add_scanned(const char* name, uint32_t name_length,
                                              const char* value, uint32_t value_length,
                                              bool reference) {
    // A value without an "&" is its own decoding: it is copied from the document once the
    // element exists. One with a reference is decoded now, so its errors come in document order.
    if (reference) {
        return add_decoded(name, name_length, value, value_length);
    }
    // A value whose first byte is a zero reads as empty, so it only removes.
    const uint32_t length = value_length && value[0] != '\0' ? value_length : 0;
    return pending_.push(Pending{name, name_length, 0, value, 0, length, false}) ? kXmlOk
                                                                                 : kXmlNoMemory;
}

inline uint32_t XmlAttrCollector::resolve(uint32_t* bytes) {
    if (pending_.empty()) {
        *bytes = 0;
        survivors_ = 0;
        return kXmlOk;
    }
    return resolve_pending(bytes);
}

inline void XmlAttrCollector::place(uXMLElement* element, char* area) {
    if (survivors_ != 0) {
        place_records(element, area);
    }
}
