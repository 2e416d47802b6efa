// Gathering a start tag's attributes and resolving repeated names in one pass.
#include "platform/memory.h"
#include "platform/strings.h"
#include "xml/xml_errors.h"
#include "xml/xml_internal.h"
#include "xml/xml_parse_attrs.h"
#include "xml/xml_tokenizer.h"

namespace {

// Up to this many attributes a pairwise comparison is cheaper than a table.
constexpr uint32_t kSmallTag = 16;

uint32_t hash_name(const char* name, uint32_t length) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (uint32_t i = 0; i < length; ++i) {
        h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
    }
    return h;
}

void free_record(uXMLAttr* record) {
    xml_free_attr(record);
}

}  // namespace

XmlAttrCollector::~XmlAttrCollector() {
    release_all();
}

void XmlAttrCollector::release_all() {
    for (uint32_t i = 0; i < pending_.size(); ++i) {
        free_record(pending_[i].record);
    }
    while (!pending_.empty()) {
        pending_.pop();
    }
}

uint32_t XmlAttrCollector::add(const char* name, uint32_t name_length, const char* value,
                               uint32_t value_length) {
    // Decoding never grows, so the value's room is its raw length.
    uXMLAttr* record = xml_new_attr(name, name_length, value_length);
    if (!record) {
        return kXmlNoMemory;
    }
    uint32_t length = 0;
    const uint32_t rc =
        value_length ? xml_decode_entities(value, value_length, record->value, &length) : kXmlOk;
    if (rc != kXmlOk) {
        free_record(record);
        return rc;
    }
    record->value[length] = '\0';
    if (record->value[0] == '\0') {
        record->value = nullptr;  // an empty value is never stored
    }
    if (!pending_.push(Pending{record, name_length, hash_name(name, name_length)})) {
        free_record(record);
        return kXmlNoMemory;
    }
    return kXmlOk;
}

// A record whose name occurs again later is superseded; its slot is cleared.
bool XmlAttrCollector::mark_superseded_small() {
    const uint32_t n = pending_.size();
    for (uint32_t i = 0; i + 1 < n; ++i) {
        Pending& early = pending_[i];
        for (uint32_t j = i + 1; j < n; ++j) {
            const Pending& late = pending_[j];
            if (late.hash == early.hash && late.name_length == early.name_length &&
                plat_strcmp(late.record->name, early.record->name) == 0) {
                free_record(early.record);
                early.record = nullptr;
                break;
            }
        }
    }
    return true;
}

bool XmlAttrCollector::mark_superseded_hashed() {
    const uint32_t n = pending_.size();
    uint32_t slots = 1;
    while (slots < 2 * n) {
        slots <<= 1;
    }
    // Each slot holds 1 + the index of the last occurrence seen so far, 0 when free.
    auto* table = static_cast<uint32_t*>(plat_alloc(slots * sizeof(uint32_t)));
    if (!table) {
        return false;
    }
    plat_mem_fill(table, 0, slots * sizeof(uint32_t));
    for (uint32_t k = n; k-- > 0;) {
        Pending& p = pending_[k];
        uint32_t s = p.hash & (slots - 1);
        for (; table[s] != 0; s = (s + 1) & (slots - 1)) {
            const Pending& seen = pending_[table[s] - 1];
            if (seen.hash == p.hash && seen.name_length == p.name_length &&
                plat_strcmp(seen.record->name, p.record->name) == 0) {
                break;
            }
        }
        if (table[s] != 0) {
            free_record(p.record);
            p.record = nullptr;
        } else {
            table[s] = k + 1;
        }
    }
    plat_free(table);
    return true;
}

uint32_t XmlAttrCollector::finish(uXMLElement* element) {
    if (pending_.empty()) {
        return kXmlOk;
    }
    // Superseded records are freed while the table is walked; a superseded one is never
    // looked at again, since only later occurrences are compared against.
    bool ok = pending_.size() <= kSmallTag ? mark_superseded_small() : mark_superseded_hashed();
    if (!ok) {
        return kXmlNoMemory;
    }
    uXMLAttr** tail = &element->attributes;
    for (uint32_t i = 0; i < pending_.size(); ++i) {
        uXMLAttr* record = pending_[i].record;
        pending_[i].record = nullptr;
        if (record && !record->value) {
            free_record(record);  // its last word was an empty value: removed
        } else if (record) {
            *tail = record;
            tail = &record->next;
        }
    }
    release_all();
    return kXmlOk;
}
