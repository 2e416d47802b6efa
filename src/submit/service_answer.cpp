/*
 * Parses the answer's XML and lets the root's name choose where the code is read: the CODE child's
 * text for ERROR, the CODE attribute for RESPONSE and for the children of RESPONSES. Both routes
 * share one decimal check, and 0 means no refusal was found.
 */
#include "submit/service_answer.h"

#include <cstdint>

#include "platform/numbers.h"
#include "platform/strings.h"
#include "xml/xml_parse.h"
#include "xml/xml_tree_holder.h"

namespace {

constexpr uint32_t kFirstSuccess = 10000;
constexpr uint32_t kLastSuccess = 10007;

// A decimal CODE as the protocol writes it; 0 for anything else.
uint32_t code_value(const char* text) {
    // Insisting on a leading digit keeps out the blanks and signs that strtoul conventionally
    // accepts.
    if (text == nullptr || text[0] < '0' || text[0] > '9') {
        return 0;
    }
    const char* end = nullptr;
    const uint32_t value = plat_strtoul(text, &end, 10);
    // Trailing characters void the number ("12x" gives 0); the upper limit keeps the later cast to
    // int32_t from going negative.
    return end != nullptr && *end == '\0' && value <= INT32_MAX ? value : 0;
}

bool is_named(const uXMLElement* element, const char* name) {
    const char* own = uXMLGetName(element);
    return own != nullptr && plat_strcmp(own, name) == 0;
}

// The CODE of a RESPONSE that said no, else 0.
uint32_t refusing_code(const uXMLElement* response) {
    const uint32_t code = code_value(uXMLGetAttr(response, "CODE"));
    return code >= kFirstSuccess && code <= kLastSuccess ? 0 : code;
}

}  // namespace

int32_t submit_service_code(const char* response_text) {
    if (response_text == nullptr) {
        return 0;
    }
    XmlTree root;
    if (uXMLParseStr(response_text, root.out()) != 0 || !root) {
        return 0;
    }
    uint32_t code = 0;
    if (is_named(root.get(), "ERROR")) {
        // The success range is not applied here: 10000 in an ERROR is returned as 10000.
        code = code_value(uXMLGetText(uXMLFindChild(root.get(), "CODE")));
    } else if (is_named(root.get(), "RESPONSE")) {
        code = refusing_code(root.get());
    } else if (is_named(root.get(), "RESPONSES")) {
        // Stops at the first refusal: codes 10000, 10012, 20001 give 10012.
        for (const uXMLElement* child = root.get()->first_child; child != nullptr && code == 0;
             child = child->next_sibling) {
            if (is_named(child, "RESPONSE")) {
                code = refusing_code(child);
            }
        }
    }
    return static_cast<int32_t>(code);
}
