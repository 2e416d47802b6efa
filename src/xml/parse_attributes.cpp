// Gathering a start tag's attributes and resolving repeated names in one pass.
#include <cstring>

#include "platform/memory.h"
#include "platform/strings.h"
#include "xml/xml_errors.h"
#include "xml/xml_internal.h"
#include "xml/xml_parse_attrs.h"
#include "xml/xml_scan.h"
#include "xml/xml_tokenizer.h"

namespace {

// Up to this many attributes a pairwise comparison is cheaper than a table.
constexpr uint32_t kSmallTag = 16;

// Equal names always give equal hashes, but different names may too, so same_name still compares
// the bytes. The multiplication wraps modulo 2^32 by design.
uint32_t hash_name(const char* name, uint32_t length) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (uint32_t i = 0; i < length; ++i) {
        // Without the cast, a byte above 0x7F would sign-extend where char is signed and flip the
        // upper 24 bits as well.
        h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
    }
    return h;
}

}  // namespace

void XmlAttrCollector::free_values() {
    plat_free(values_);
}

// Makes room for more bytes past values_used_. The block may move, which is why a record keeps an
// offset into values_ and not a pointer. On failure the old block and its contents stay as they
// were.
bool XmlAttrCollector::reserve_values(uint32_t more) {
    // Summed in 64 bits, so a huge request cannot wrap round and look as if it fits.
    const uint64_t needed = uint64_t{values_used_} + more;
    if (needed <= values_capacity_) {
        return true;
    }
    uint64_t capacity = uint64_t{values_capacity_} * 2;
    if (capacity < needed) {
        capacity = needed;
    }
    if (capacity > UINT32_MAX) {
        return false;
    }
    auto* grown = static_cast<char*>(plat_alloc(static_cast<uint32_t>(capacity)));
    if (!grown) {
        return false;
    }
    plat_mem_copy(grown, values_, values_used_);
    // The first block is a member array and not from plat_alloc, so only a later one is freed
    // here.
    if (values_ != inline_values_) {
        plat_free(values_);
    }
    values_ = grown;
    values_capacity_ = static_cast<uint32_t>(capacity);
    return true;
}

uint32_t XmlAttrCollector::add(const char* name, uint32_t name_length, const char* value,
                               uint32_t value_length) {
    // The token path comes through here and pays for a search for "&"; read_attributes has already
    // noticed one while looking for the closing quote and calls add_scanned directly.
    return add_scanned(name, name_length, value, value_length,
                       xml_find_byte(value, 0, static_cast<int32_t>(value_length), '&') >= 0);
}

uint32_t XmlAttrCollector::add_decoded(const char* name, uint32_t name_length, const char* value,
                                       uint32_t value_length) {
    // Decoding never grows, so the raw length is room enough.
    if (!reserve_values(value_length)) {
        return kXmlNoMemory;
    }
    uint32_t length = 0;
    const uint32_t rc = xml_decode_entities(value, value_length, values_ + values_used_, &length);
    if (rc != kXmlOk) {
        return rc;
    }
    // A value whose first decoded byte is zero counts as empty, so place_records drops the
    // attribute.
    if (length && values_[values_used_] == '\0') {
        length = 0;
    }
    // The hash is worked out only for a tag with many attributes.
    if (!pending_.push(Pending{name, name_length, 0, nullptr, values_used_, length, false})) {
        return kXmlNoMemory;
    }
    // Advanced only once the record is stored; after a failure the decoded bytes lie beyond the
    // used part and the next value overwrites them.
    values_used_ += length;
    return kXmlOk;
}

bool XmlAttrCollector::same_name(const Pending& a, const Pending& b) const {
    // In a small tag the hashes are never computed and are all 0, so length and bytes decide
    // alone.
    return a.hash == b.hash && a.name_length == b.name_length &&
           xml_same_bytes(a.name, b.name, a.name_length);
}

// A record whose name occurs again later is superseded.
void XmlAttrCollector::mark_superseded_small() {
    const uint32_t n = pending_.size();
    // Written as i + 1 < n because n - 1 would wrap for a tag with no attributes.
    for (uint32_t i = 0; i + 1 < n; ++i) {
        Pending& early = pending_[i];
        for (uint32_t j = i + 1; j < n; ++j) {
            if (same_name(pending_[j], early)) {
                early.superseded = true;
                break;
            }
        }
    }
}

bool XmlAttrCollector::mark_superseded_hashed() {
    const uint32_t n = pending_.size();
    for (uint32_t k = 0; k < n; ++k) {
        pending_[k].hash = hash_name(pending_[k].name, pending_[k].name_length);
    }
    uint32_t slots = 1;
    // At most half the slots fill up, so a probe always reaches a free one and ends. 17 attributes
    // need 34 and get 64; the power of two lets a mask replace the modulo.
    while (slots < 2 * n) {
        slots <<= 1;
    }
    // Each slot holds 1 + the index of the last occurrence seen so far, 0 when free.
    auto* table = static_cast<uint32_t*>(plat_alloc(slots * sizeof(uint32_t)));
    if (!table) {
        return false;
    }
    plat_mem_fill(table, 0, slots * sizeof(uint32_t));
    // Walks from the last record to the first, so the occurrence that claims a slot is the one
    // that wins and every earlier one finds it there.
    for (uint32_t k = n; k-- > 0;) {
        Pending& p = pending_[k];
        uint32_t s = p.hash & (slots - 1);
        for (; table[s] != 0; s = (s + 1) & (slots - 1)) {
            if (same_name(pending_[table[s] - 1], p)) {
                break;
            }
        }
        if (table[s] != 0) {
            p.superseded = true;
        } else {
            table[s] = k + 1;
        }
    }
    plat_free(table);
    return true;
}

// Settles the winners and the exact size of the area that place_records fills. Repeats are marked
// before empty values are dropped, so a="1" b="2" a="" leaves only b: the last a removes the first
// and is then left out itself.
uint32_t XmlAttrCollector::resolve_pending(uint32_t* bytes) {
    *bytes = 0;
    if (pending_.size() <= kSmallTag) {
        mark_superseded_small();
    } else if (!mark_superseded_hashed()) {
        return kXmlNoMemory;
    }
    uint64_t records = 0;
    uint64_t strings = 0;
    for (uint32_t i = 0; i < pending_.size(); ++i) {
        const Pending& p = pending_[i];
        if (!p.superseded && p.value_length) {
            ++records;
            // Name and value each take a terminator: id="7" needs 2 + 1 + 1 + 1 = 5 bytes.
            strings += uint64_t{p.name_length} + 1 + p.value_length + 1;
        }
    }
    constexpr uint64_t kAlign = alignof(uXMLAttr);
    // Rounds up to a multiple of the record alignment; with an alignment of 8, 45 bytes become 48.
    const uint64_t total = (records * sizeof(uXMLAttr) + strings + kAlign - 1) / kAlign * kAlign;
    if (total > UINT32_MAX / 2) {
        return kXmlNoMemory;
    }
    *bytes = static_cast<uint32_t>(total);
    survivors_ = static_cast<uint32_t>(records);
    return kXmlOk;
}

// Needs survivors_ from resolve_pending and an area of at least the size it reported, aligned for
// uXMLAttr. The records come first as an array, the strings follow, and the links keep document
// order.
void XmlAttrCollector::place_records(uXMLElement* element, char* area) {
    const uint32_t records = survivors_;
    auto* record = reinterpret_cast<uXMLAttr*>(area);
    char* strings = area + records * sizeof(uXMLAttr);
    uXMLAttr** tail = &element->attributes;
    for (uint32_t i = 0; i < pending_.size(); ++i) {
        const Pending& p = pending_[i];
        // Must match the test in resolve_pending exactly; one more record here would run into the
        // strings.
        if (p.superseded || !p.value_length) {
            continue;  // replaced later, or its last word was an empty value: removed
        }
        char* name = strings;
        xml_copy_bytes_to(name, p.name, p.name_length);
        name[p.name_length] = '\0';
        char* value = name + p.name_length + 1;
        // A null raw_value means the bytes were decoded into values_.
        xml_copy_bytes_to(value, p.raw_value ? p.raw_value : values_ + p.value_offset,
                          p.value_length);
        value[p.value_length] = '\0';
        strings = value + p.value_length + 1;
        *record = uXMLAttr{name, value, nullptr, true};
        *tail = record;
        tail = &record->next;
        ++record;
    }
}
