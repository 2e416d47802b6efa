// Attribute lists: unique names, kept in the order they were last set.
#include "platform/format.h"
#include "platform/memory.h"
#include "platform/strings.h"
#include "xml/xml_errors.h"
#include "xml/xml_internal.h"
#include "xml/xml_tree.h"

namespace {

// Unlinks and frees the first attribute called name, if there is one.
void remove_attr(uXMLElement* element, const char* name) {
    // link is the address of the pointer that leads to the record, so the head of the list and a
    // later record are unlinked by the same assignment.
    for (uXMLAttr** link = &element->attributes; *link; link = &(*link)->next) {
        if (plat_strcmp((*link)->name, name) == 0) {
            uXMLAttr* gone = *link;
            *link = gone->next;
            xml_free_attr(gone);
            return;
        }
    }
}

// Null for a null element or an index at or past the end. Each call walks from the head, so
// visiting a whole list by index takes quadratic time.
const uXMLAttr* attr_at(const uXMLElement* element, uint32_t index) {
    const uXMLAttr* attr = element ? element->attributes : nullptr;
    while (attr && index > 0) {
        attr = attr->next;
        --index;
    }
    return attr;
}

}  // namespace

// Makes one block that holds the record, its name and room for a value of value_room characters.
// The value starts out empty for the caller to fill, and the record is not yet linked to an
// element.
uXMLAttr* xml_new_attr(const char* name, uint32_t name_length, uint32_t value_room) {
    // Summed in 64 bits so that huge lengths are refused below instead of wrapping to a small
    // block.
    const uint64_t size = sizeof(uXMLAttr) + uint64_t{name_length} + 1 + uint64_t{value_room} + 1;
    if (size > UINT32_MAX) {
        return nullptr;
    }
    auto* attr = static_cast<uXMLAttr*>(plat_alloc(static_cast<uint32_t>(size)));
    if (!attr) {
        return nullptr;
    }
    // The texts follow the record: a name of 7 and a value_room of 3 take 8 and 4 bytes, each with
    // its terminator.
    char* tail = reinterpret_cast<char*>(attr + 1);
    plat_mem_copy(tail, name, name_length);
    tail[name_length] = '\0';
    char* value = tail + name_length + 1;
    value[0] = '\0';
    // The last byte is ended in advance, so a caller may fill exactly value_room bytes without
    // adding a terminator.
    value[value_room] = '\0';
    *attr = uXMLAttr{tail, value, nullptr, false};
    return attr;
}

// A record marked in_element_block is left alone here, as its memory must not go to plat_free on
// its own.
void xml_free_attr(uXMLAttr* attr) {
    if (attr && !attr->in_element_block) {
        plat_free(attr);
    }
}

void xml_free_attr_list(uXMLAttr* list) {
    while (list) {
        // Read before the record is freed, since the link lies inside it.
        uXMLAttr* next = list->next;
        xml_free_attr(list);
        list = next;
    }
}

// Takes over the record and puts it at the end, after removing one of the same name. Setting A, B
// and then A again gives the order B, A.
void xml_adopt_attr(uXMLElement* element, uXMLAttr* record) {
    remove_attr(element, record->name);
    record->next = nullptr;
    uXMLAttr** link = &element->attributes;
    while (*link) {
        link = &(*link)->next;
    }
    *link = record;
}

// The returned text lies inside the attribute's record, so it must not be used after that
// attribute is set again or removed.
const char* uXMLGetAttr(const uXMLElement* element, const char* name) {
    if (!element || !name || name[0] == '\0') {
        return nullptr;
    }
    for (const uXMLAttr* attr = element->attributes; attr; attr = attr->next) {
        if (plat_strcmp(attr->name, name) == 0) {
            return attr->value;
        }
    }
    return nullptr;
}

uint32_t uXMLSetAttr(uXMLElement* element, const char* name, const char* value) {
    if (!element || !name || name[0] == '\0') {
        return kXmlBadArgument;
    }
    // Attributes set here are never empty: a null or empty value removes the name, and succeeds
    // even when it was not there.
    if (!value || value[0] == '\0') {
        remove_attr(element, name);
        return kXmlOk;
    }
    // The new record is complete before the old one goes, so a failure keeps the old value.
    const uint32_t value_length = plat_strlen(value);
    uXMLAttr* record = xml_new_attr(name, plat_strlen(name), value_length);
    if (!record) {
        return kXmlNoMemory;
    }
    plat_mem_copy(record->value, value, value_length + 1);
    // Name and value are already copied, so either may point into the record that is freed here.
    xml_adopt_attr(element, record);
    return kXmlOk;
}

uint32_t uXMLGetAttrCount(const uXMLElement* element) {
    uint32_t count = 0;
    for (const uXMLAttr* a = element ? element->attributes : nullptr; a; a = a->next) {
        ++count;
    }
    return count;
}

// Positions shift when an attribute is set again, because it moves to the end; names and values
// pair up by index only while the list is unchanged.
const char* uXMLGetAttrNameAt(const uXMLElement* element, uint32_t index) {
    const uXMLAttr* attr = attr_at(element, index);
    return attr ? attr->name : nullptr;
}

const char* uXMLGetAttrValueAt(const uXMLElement* element, uint32_t index) {
    const uXMLAttr* attr = attr_at(element, index);
    return attr ? attr->value : nullptr;
}

// Lets calls be chained: an earlier failure comes back unchanged and the element is not touched.
uint32_t uXMLSetAttrIfOk(uXMLElement* element, uint32_t earlier, const char* name,
                         const char* value) {
    return earlier != kXmlOk ? earlier : uXMLSetAttr(element, name, value);
}

uint32_t uXMLSetULongAttrIfOk(uXMLElement* element, uint32_t earlier, const char* name,
                              uint32_t number) {
    if (earlier != kXmlOk) {
        return earlier;
    }
    char digits[32];
    // A 32-bit number has at most 10 digits, so the text fits. Zero becomes "0", which is not
    // empty and so is kept as a value.
    plat_format(digits, sizeof digits, "%lu", static_cast<unsigned long>(number));
    return uXMLSetAttr(element, name, digits);
}

uint32_t uXMLSetLongAttr(uXMLElement* element, const char* name, int32_t number) {
    char digits[64];
    plat_format(digits, sizeof digits, "%ld", static_cast<long>(number));
    return uXMLSetAttr(element, name, digits);
}

uint32_t uXMLSetULongAttr(uXMLElement* element, const char* name, uint32_t number) {
    char digits[64];
    plat_format(digits, sizeof digits, "%lu", static_cast<unsigned long>(number));
    return uXMLSetAttr(element, name, digits);
}
