// Helpers shared by the library's own files; not part of its interface.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/memory.h"
#include "xml/xml_tree.h"

// Bits of uXMLElement::in_block. A name or text stored behind the record in the element's own
// block goes with the element and is never freed alone; setting a new one stores it apart.
inline constexpr uint8_t kXmlNameInBlock = 1;
inline constexpr uint8_t kXmlTextInBlock = 2;

void xml_drop_name(uXMLElement* element);
/* Frees the element's name unless it lives in the element's block, and forgets it. */
void xml_drop_text(uXMLElement* element);
/* The same for the text. */

uXMLAttr* xml_new_attr(const char* name, uint32_t name_length, uint32_t value_room);
/* A new attribute in one block: a copy of name_length bytes of name and, at value, room for
   value_room bytes and a terminator (terminated empty), which the caller fills. Null when
   allocation fails. xml_free_attr frees a record of its own block and ignores null and a
   record that lives in its element's block, which goes with that block. */
void xml_free_attr(uXMLAttr* attr);
/* Frees an attribute made by xml_new_attr, as said there. */

char* xml_copy_bytes(const char* bytes, uint32_t length);
/* A new terminated copy of exactly length bytes, or null. */

bool xml_name_matches(const char* stored, const char* key, uint32_t key_length);
/* Exact, case-sensitive match of a stored name against a key with its length; an absent or
   empty key matches nothing. */

uXMLElement* xml_find_child_n(const uXMLElement* element, const char* key, uint32_t key_length);
/* First child whose name matches the key, or null. */

void xml_free_attr_list(uXMLAttr* list);
/* xml_free_attr on every record of the list. */

void xml_adopt_attr(uXMLElement* element, uXMLAttr* record);
/* Takes a complete record: unlinks and frees any attribute of the same name, then appends it. */

uXMLElement* xml_copy_tree(const uXMLElement* element, bool deep, bool allow_nameless);
/* A copy of name, text, attributes and (when deep) all descendants; null on any failure.
   The name may be absent in the source when allow_nameless is set. */

// Copies n bytes, exactly, without a call for the short names and values a document is made
// of: two overlapping moves cover any length from 4 to 16.
inline void xml_copy_bytes_to(char* dst, const char* src, uint32_t n) {
    if (n >= 8 && n <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, src, 8);
        std::memcpy(&tail, src + n - 8, 8);
        std::memcpy(dst, &head, 8);
        std::memcpy(dst + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
        uint32_t head, tail;
        std::memcpy(&head, src, 4);
        std::memcpy(&tail, src + n - 4, 4);
        std::memcpy(dst, &head, 4);
        std::memcpy(dst + n - 4, &tail, 4);
    } else if (n < 4) {
        for (uint32_t i = 0; i < n; ++i) {
            dst[i] = src[i];
        }
    } else {
        std::memcpy(dst, src, n);
    }
}

// A new element in one block: the record, then extra bytes of room for the caller (aligned
// for records; its start in *extra_area, null when extra is 0), then a copy of name_length
// bytes of name (no name when name is null). A caller that stores its text there sets
// element->text and kXmlTextInBlock. Null when allocation fails. Inline: the parser makes one
// per element, and a call of its own cost a fifth of the making.
inline uXMLElement* xml_new_element(const char* name, uint32_t name_length, uint32_t extra,
                                    char** extra_area) {
    if (extra_area) {
        *extra_area = nullptr;
    }
    constexpr uint64_t kAlign = alignof(uXMLAttr);
    static_assert(sizeof(uXMLElement) % kAlign == 0);
    const uint64_t extra_bytes = (uint64_t{extra} + kAlign - 1) / kAlign * kAlign;
    const uint64_t size =
        sizeof(uXMLElement) + extra_bytes + (name ? uint64_t{name_length} + 1 : 0);
    if (size > UINT32_MAX) {
        return nullptr;
    }
    auto* element = static_cast<uXMLElement*>(plat_alloc(static_cast<uint32_t>(size)));
    if (!element) {
        return nullptr;
    }
    *element = uXMLElement{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0};
    char* tail = reinterpret_cast<char*>(element + 1);
    if (extra && extra_area) {
        *extra_area = tail;
    }
    if (name) {
        char* copy = tail + extra_bytes;
        xml_copy_bytes_to(copy, name, name_length);
        copy[name_length] = '\0';
        element->name = copy;
        element->in_block = kXmlNameInBlock;
    }
    return element;
}

// Whether n bytes at a and at b are the same, eight at a time, without a call.
inline bool xml_same_bytes(const char* a, const char* b, uint32_t n) {
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) {
            return false;
        }
    }
    uint64_t difference = 0;
    for (uint32_t i = 0; i < n; ++i) {
        difference |= uint64_t(uint8_t(a[i] ^ b[i]));
    }
    return difference == 0;
}
