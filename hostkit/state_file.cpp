/*
 * Turns a HostState into an XML document and back, as text in memory or as a file. Reading parses
 * a tree, walks it strictly from HOST_STATE down to the cache entries, and lets adopt move the
 * finished result into the caller's state. Writing builds a tree through a Writer that carries one
 * error code across its calls, then renders or saves it. Both directions spell the element and
 * attribute names as literals, so a change on one side needs the same change on the other.
 */
#include "hostkit/state_file.h"

#include <initializer_list>
#include <string_view>

#include "hostkit/hostkit_errors.h"
#include "platform/errors.h"
#include "platform/file_layer.h"
#include "platform/memory.h"
#include "platform/plat_ptr.h"
#include "platform/text.h"
#include "xml/xml.h"
#include "xml/xml_tree_holder.h"

namespace hostkit {

namespace {

// The memory layer (and for files the file layer) started for one call when nobody has started
// them yet, and stopped again after it. A host that shares the module's layers in one process
// finds them started and leaves them alone.
class LayerScope {
  public:
    // Each flag records whether this scope's own init call returned kPlatOk, and the destructor
    // stops just those layers. With files false, the && skips file_layer_init altogether.
    explicit LayerScope(bool files) {
        started_memory_ = plat_mem_init() == kPlatOk;
        started_files_ = files && file_layer_init() == kPlatOk;
    }
    ~LayerScope() {
        // Stopping a layer this scope started cannot fail.
        if (started_files_) {
            (void)file_layer_shutdown();
        }
        if (started_memory_) {
            (void)plat_mem_shutdown();
        }
    }
    LayerScope(const LayerScope&) = delete;
    LayerScope& operator=(const LayerScope&) = delete;

  private:
    bool started_memory_ = false;
    bool started_files_ = false;
};

// ---- reading ----

std::string_view name_of(const uXMLElement* element) {
    const char* name = uXMLGetName(element);
    return name != nullptr ? std::string_view(name) : std::string_view();
}

// An absent attribute passes, since the readers give it a default. An unknown one fails, so a
// misspelled name is reported instead of being silently ignored.
bool has_only(const uXMLElement* element, std::initializer_list<std::string_view> names) {
    const uint32_t count = uXMLGetAttrCount(element);
    for (uint32_t i = 0; i < count; ++i) {
        const std::string_view name = uXMLGetAttrNameAt(element, i);
        bool known = false;
        for (std::string_view allowed : names) {
            known = known || name == allowed;
        }
        if (!known) {
            return false;
        }
    }
    return true;
}

// A missing attribute and an empty one both give an empty text and success. Writer::Text relies on
// this when it leaves empty values out.
WOM_WUR uint32_t read_text(const uXMLElement* element, const char* name, std::u16string* out) {
    const char* value = uXMLGetAttr(element, name);
    out->clear();
    if (value == nullptr || value[0] == '\0') {
        return kHostKitOk;
    }
    char16_t* wide = text_utf8_to_wide(value);
    if (wide == nullptr) {
        return kHostKitNoMemory;
    }
    *out = wide;
    text_free(&wide);
    return kHostKitOk;
}

// A whole decimal number, optionally negative, within the range of int64 bounds given.
bool parse_decimal(std::string_view text, int64_t low, int64_t high, int64_t* out) {
    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    // The sign is already off, so ten digits may follow it, enough for 2147483648 and 4294967295.
    // Even 9999999999 is far inside int64, so the loop cannot overflow and the range check
    // afterwards decides. A lone minus is empty by now and fails.
    if (text.empty() || text.size() > 10) {
        return false;
    }
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    value = negative ? -value : value;
    if (value < low || value > high) {
        return false;
    }
    *out = value;
    return true;
}

bool parse_hex(std::string_view text, uint32_t* out) {
    // Eight hex digits are exactly 32 bits, so the shift below never pushes a set bit out. For
    // "1F", value goes from 1 to (1 << 4) | 15, which is 31.
    if (text.empty() || text.size() > 8) {
        return false;
    }
    uint32_t value = 0;
    for (char c : text) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return false;
        }
        value = (value << 4) | digit;
    }
    *out = value;
    return true;
}

WOM_WUR uint32_t read_number(const uXMLElement* element, const char* name, int32_t* out) {
    const char* value = uXMLGetAttr(element, name);
    *out = 0;
    // A missing attribute counts as 0, but one that is present and empty gives
    // kHostStateBadNumber, unlike in read_text, because parse_decimal refuses an empty text.
    if (value == nullptr) {
        return kHostKitOk;
    }
    int64_t number = 0;
    if (!parse_decimal(value, INT32_MIN, INT32_MAX, &number)) {
        return kHostStateBadNumber;
    }
    *out = static_cast<int32_t>(number);
    return kHostKitOk;
}

WOM_WUR uint32_t read_flags(const uXMLElement* element, const char* name, uint32_t* out) {
    const char* value = uXMLGetAttr(element, name);
    *out = 0;
    if (value == nullptr) {
        return kHostKitOk;
    }
    const std::string_view text = value;
    // The prefix needs at least one digit after it: "0x1F" reaches parse_hex as "1F" and gives 31,
    // while a bare "0x" falls through to the decimal path and fails at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return parse_hex(text.substr(2), out) ? kHostKitOk : kHostStateBadNumber;
    }
    int64_t number = 0;
    // The minus test matters for "-0", which parse_decimal would read as 0 and accept as within
    // range.
    if (text[0] == '-' || !parse_decimal(text, 0, UINT32_MAX, &number)) {
        return kHostStateBadNumber;
    }
    *out = static_cast<uint32_t>(number);
    return kHostKitOk;
}

// Runs the readers in order and stops at the first failure.
template <typename... Steps>
WOM_WUR uint32_t first_failure(Steps... steps) {
    // The fold goes through the steps from left to right. Once rc holds an error, the remaining
    // steps are not called, so the first error is the one returned.
    uint32_t rc = kHostKitOk;
    ((rc = rc == kHostKitOk ? steps() : rc), ...);
    return rc;
}

WOM_WUR uint32_t read_entry(const uXMLElement* element, CacheEntry* entry) {
    // An entry is a leaf: a child element makes it malformed. Attributes left out do not; their
    // texts come out empty and their numbers 0.
    if (!has_only(element, {"WOID", "TRACK", "PRIORITY", "LIFETIME", "UNIT", "GENERATOR", "VERSION",
                            "PARAMETERS"}) ||
        uXMLGetChildCount(element) != 0) {
        return kHostStateMalformed;
    }
    return first_failure([&] { return read_text(element, "WOID", &entry->work_order_id); },
                         [&] { return read_number(element, "TRACK", &entry->track); },
                         [&] { return read_number(element, "PRIORITY", &entry->priority); },
                         [&] { return read_number(element, "LIFETIME", &entry->lifetime_count); },
                         [&] { return read_text(element, "UNIT", &entry->lifetime_unit); },
                         [&] { return read_text(element, "GENERATOR", &entry->generator_name); },
                         [&] { return read_text(element, "VERSION", &entry->generator_version); },
                         [&] { return read_text(element, "PARAMETERS", &entry->parameters); });
}

WOM_WUR uint32_t read_cache(const uXMLElement* element, CacheList* list) {
    if (!has_only(element, {"DATE"})) {
        return kHostStateMalformed;
    }
    uint32_t rc = read_text(element, "DATE", &list->date);
    for (const uXMLElement* child = element->first_child; rc == kHostKitOk && child != nullptr;
         child = child->next_sibling) {
        if (name_of(child) != "ENTRY") {
            return kHostStateMalformed;
        }
        // Added first and then read in place, which keeps document order. An entry that fails
        // stays in the list, but adopt drops the whole unfinished state on an error.
        list->entries.emplace_back();
        rc = read_entry(child, &list->entries.back());
    }
    return rc;
}

WOM_WUR uint32_t read_disc(const uXMLElement* element, Disc* disc) {
    if (!has_only(element, {"KEY", "MEDIA_ID", "MUI", "SKIP"})) {
        return kHostStateMalformed;
    }
    uint32_t rc = first_failure([&] { return read_text(element, "KEY", &disc->key); },
                                [&] { return read_text(element, "MEDIA_ID", &disc->media_id); },
                                [&] { return read_text(element, "MUI", &disc->mui); },
                                [&] { return read_number(element, "SKIP", &disc->skip); });
    for (const uXMLElement* child = element->first_child; rc == kHostKitOk && child != nullptr;
         child = child->next_sibling) {
        // A second CACHE is refused because the first one set disc->cache. An empty CACHE element
        // sets it too, so a disc with an empty list stays distinct from a disc without one;
        // write_disc keeps the same difference.
        if (name_of(child) != "CACHE" || disc->cache) {
            return kHostStateMalformed;
        }
        disc->cache.emplace();
        rc = read_cache(child, &*disc->cache);
    }
    return rc;
}

WOM_WUR uint32_t read_state(const uXMLElement* root, HostState* state) {
    if (name_of(root) != "HOST_STATE" || uXMLGetAttrCount(root) != 0) {
        return kHostStateMalformed;
    }
    // The four single elements may come in any order or be absent, which leaves the HostState
    // defaults. Each flag admits one: a second CLIENT matches no branch below and ends in the last
    // else as malformed.
    bool seen_client = false;
    bool seen_user = false;
    bool seen_options = false;
    bool seen_counter = false;
    uint32_t rc = kHostKitOk;
    for (const uXMLElement* child = root->first_child; rc == kHostKitOk && child != nullptr;
         child = child->next_sibling) {
        const std::string_view name = name_of(child);
        if (uXMLGetChildCount(child) != 0 && name != "DISC") {
            return kHostStateMalformed;
        }
        if (name == "CLIENT" && !seen_client) {
            seen_client = true;
            if (!has_only(child, {"NAME", "IDENT", "TAG", "EXTRA"})) {
                return kHostStateMalformed;
            }
            rc = first_failure([&] { return read_text(child, "NAME", &state->client_name); },
                               [&] { return read_text(child, "IDENT", &state->client_ident); },
                               [&] { return read_text(child, "TAG", &state->client_tag); },
                               [&] { return read_text(child, "EXTRA", &state->client_extra); });
        } else if (name == "USER" && !seen_user) {
            seen_user = true;
            if (!has_only(child, {"IDENT", "TAG"})) {
                return kHostStateMalformed;
            }
            rc = first_failure([&] { return read_text(child, "IDENT", &state->user_ident); },
                               [&] { return read_text(child, "TAG", &state->user_tag); });
        } else if (name == "OPTIONS" && !seen_options) {
            seen_options = true;
            if (!has_only(child, {"PROXY_HOST", "PROXY_PORT", "PROXY_USER", "PROXY_PASSWORD",
                                  "LOCAL_CACHE_FLAGS"})) {
                return kHostStateMalformed;
            }
            rc = first_failure(
                [&] { return read_text(child, "PROXY_HOST", &state->proxy_host); },
                [&] { return read_number(child, "PROXY_PORT", &state->proxy_port); },
                [&] { return read_text(child, "PROXY_USER", &state->proxy_user); },
                [&] { return read_text(child, "PROXY_PASSWORD", &state->proxy_password); },
                [&] { return read_flags(child, "LOCAL_CACHE_FLAGS", &state->local_cache_flags); });
        } else if (name == "COUNTER" && !seen_counter) {
            seen_counter = true;
            if (!has_only(child, {"VALUE"})) {
                return kHostStateMalformed;
            }
            rc = read_number(child, "VALUE", &state->counter);
        } else if (name == "DISC") {
            Disc disc;
            rc = read_disc(child, &disc);
            // The lookup must come before the push_back, or the disc would find itself. If
            // read_disc failed, the half-read disc is still added, but rc then ends the loop and
            // adopt discards the state.
            if (rc == kHostKitOk && state->FindDisc(disc.key) != nullptr) {
                return kHostStateDuplicateDisc;
            }
            state->discs.push_back(std::move(disc));
        } else {
            return kHostStateMalformed;
        }
    }
    return rc;
}

// The document's state into *state, which is left alone unless all of it could be read.
WOM_WUR uint32_t adopt(const uXMLElement* root, HostState* state) {
    // The readers grow strings and vectors, which can throw. The catch turns that into the error
    // code that parse and load return.
    try {
        HostState read;
        const uint32_t rc = read_state(root, &read);
        if (rc == kHostKitOk) {
            *state = std::move(read);
        }
        return rc;
    } catch (...) {
        return kHostKitNoMemory;
    }
}

// ---- writing ----

class Writer {
  public:
    uint32_t rc() const { return rc_; }

    // After a failure this returns null, and callers may go on passing it: Text, Number and
    // Unsigned test rc_ before they touch the element. So build_tree and write_disc run straight
    // through, and rc is looked at once, at the end.
    uXMLElement* Child(uXMLElement* parent, const char* name) {
        uXMLElement* child = nullptr;
        rc_ = uXMLAddNewChildIfOk(parent, rc_, name, nullptr, &child);
        return rc_ == kXmlOk ? child : nullptr;
    }
    void Text(uXMLElement* element, const char* name, const std::u16string& value) {
        if (rc_ != kXmlOk || value.empty()) {
            return;
        }
        char* utf8 = text_wide_to_utf8(value.c_str());
        if (utf8 == nullptr) {
            rc_ = kHostKitNoMemory;
            return;
        }
        rc_ = uXMLSetAttr(element, name, utf8);
        text_free(&utf8);
    }
    void Number(uXMLElement* element, const char* name, int32_t value) {
        if (rc_ == kXmlOk) {
            rc_ = uXMLSetLongAttr(element, name, value);
        }
    }
    void Unsigned(uXMLElement* element, const char* name, uint32_t value) {
        if (rc_ == kXmlOk) {
            rc_ = uXMLSetULongAttr(element, name, value);
        }
    }

  private:
    uint32_t rc_ = kXmlOk;
};

// The attribute names must also stand in the has_only lists of read_disc, read_cache and
// read_entry; one missing there makes a saved document fail to load as kHostStateMalformed.
void write_disc(Writer* out, uXMLElement* root, const Disc& disc) {
    uXMLElement* element = out->Child(root, "DISC");
    out->Text(element, "KEY", disc.key);
    out->Text(element, "MEDIA_ID", disc.media_id);
    out->Text(element, "MUI", disc.mui);
    out->Number(element, "SKIP", disc.skip);
    if (!disc.cache) {
        return;
    }
    uXMLElement* cache = out->Child(element, "CACHE");
    out->Text(cache, "DATE", disc.cache->date);
    for (const CacheEntry& entry : disc.cache->entries) {
        uXMLElement* item = out->Child(cache, "ENTRY");
        out->Text(item, "WOID", entry.work_order_id);
        out->Number(item, "TRACK", entry.track);
        out->Number(item, "PRIORITY", entry.priority);
        out->Number(item, "LIFETIME", entry.lifetime_count);
        out->Text(item, "UNIT", entry.lifetime_unit);
        out->Text(item, "GENERATOR", entry.generator_name);
        out->Text(item, "VERSION", entry.generator_version);
        out->Text(item, "PARAMETERS", entry.parameters);
    }
}

WOM_WUR uint32_t build_tree(const HostState& state, XmlTree* tree) {
    tree->reset(uXMLCreateElement("HOST_STATE", nullptr));
    if (!*tree) {
        return kHostKitNoMemory;
    }
    uXMLElement* root = tree->get();
    Writer out;
    uXMLElement* client = out.Child(root, "CLIENT");
    out.Text(client, "NAME", state.client_name);
    out.Text(client, "IDENT", state.client_ident);
    out.Text(client, "TAG", state.client_tag);
    out.Text(client, "EXTRA", state.client_extra);
    uXMLElement* user = out.Child(root, "USER");
    out.Text(user, "IDENT", state.user_ident);
    out.Text(user, "TAG", state.user_tag);
    uXMLElement* options = out.Child(root, "OPTIONS");
    out.Text(options, "PROXY_HOST", state.proxy_host);
    out.Number(options, "PROXY_PORT", state.proxy_port);
    out.Text(options, "PROXY_USER", state.proxy_user);
    out.Text(options, "PROXY_PASSWORD", state.proxy_password);
    out.Unsigned(options, "LOCAL_CACHE_FLAGS", state.local_cache_flags);
    uXMLElement* counter = out.Child(root, "COUNTER");
    out.Number(counter, "VALUE", state.counter);
    for (const Disc& disc : state.discs) {
        write_disc(&out, root, disc);
    }
    // A failure part way leaves a tree with gaps, so it is dropped and the caller gets an empty
    // holder with the error. Callers compare the result with kHostKitOk, so kXmlOk has to be the
    // same value.
    if (out.rc() != kXmlOk) {
        tree->reset();
    }
    return out.rc();
}

}  // namespace

uint32_t host_state_parse(const char* text, HostState* state) {
    if (text == nullptr || state == nullptr) {
        return kHostKitBadArgument;
    }
    // Declared before root so that it is destroyed after it: the tree is freed while the memory
    // layer still runs. The text is already in memory, so the file layer is not asked for.
    LayerScope layers(false);
    XmlTree root;
    const uint32_t rc = uXMLParseStr(text, root.out());
    return rc != kXmlOk ? rc : adopt(root.get(), state);
}

uint32_t host_state_render(const HostState& state, std::string* text) {
    if (text == nullptr) {
        return kHostKitBadArgument;
    }
    LayerScope layers(false);
    XmlTree tree;
    const uint32_t rc = build_tree(state, &tree);
    if (rc != kHostKitOk) {
        return rc;
    }
    // Declared after layers, so the rendered buffer is released before the memory layer stops. The
    // caller's string is assigned only once rendering has succeeded.
    PlatPtr<char> rendered(uXMLRenderToStr(tree.get(), true));
    if (!rendered) {
        return kHostKitNoMemory;
    }
    try {
        *text = rendered.get();
    } catch (...) {
        return kHostKitNoMemory;
    }
    return kHostKitOk;
}

uint32_t host_state_load(const char* path, HostState* state) {
    if (path == nullptr || state == nullptr) {
        return kHostKitBadArgument;
    }
    // Loading from a path needs the file layer as well. *state changes only when both the XML and
    // its content are accepted.
    LayerScope layers(true);
    XmlTree root;
    const uint32_t rc = uXMLLoadFromFile(root.out(), path);
    return rc != kXmlOk ? rc : adopt(root.get(), state);
}

uint32_t host_state_save(const HostState& state, const char* path) {
    if (path == nullptr) {
        return kHostKitBadArgument;
    }
    LayerScope layers(true);
    XmlTree tree;
    // The tree is complete before the path is used, so a failure to build it leaves an existing
    // file as it was.
    const uint32_t rc = build_tree(state, &tree);
    if (rc != kHostKitOk) {
        return rc;
    }
    return uXMLSaveToFile(tree.get(), path);
}

}  // namespace hostkit
