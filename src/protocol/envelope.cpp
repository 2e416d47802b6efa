/*
 * Builds the elements of a request document and judges the document that comes back. A caller
 * creates the root, creates a REQUEST with an ident, attaches it, and later passes the parsed
 * answer with the same ident to the response check. That check separates an ERROR root from a
 * RESPONSES root, picks the first RESPONSE with the ident and maps its CODE and SCOPE to a result.
 * Nothing is remembered between the two halves, so the ident is what links them.
 */
#include "protocol/envelope.h"

#include "platform/format.h"
#include "platform/numbers.h"
#include "platform/strings.h"
#include "protocol/protocol_errors.h"
#include "xml/xml_errors.h"

namespace {

struct CodeResult {
    uint32_t service_code;
    uint32_t result;
};

// The kind is reported beside the result, for failures too, and does not tell success by itself:
// 10006 and 50006 both give kind 6, the first with kSvcOk, the second with a failure.
struct CodeKindResult {
    uint32_t service_code;
    uint32_t kind;
    uint32_t result;
};

// Answers of the ERROR form; any other code is a plain error document.
constexpr CodeResult kErrorDocumentCodes[] = {
    {40000, kSvcErrorDocument40000},
    {50002, kSvcErrorDocument50002},
    {50010, kSvcErrorDocument50010},
};

// Refusals that hold whatever the scope says.
constexpr CodeResult kScopeFreeCodes[] = {
    {150004, kSvcRefused150004}, {240000, kSvcRefused240000}, {240009, kSvcRefused240009},
    {250000, kSvcRefused250000}, {250002, kSvcRefused250002}, {250008, kSvcRefused250008},
    {250011, kSvcRefused250011},
};

// Command results; an unlisted code is its own result kind and counts as success.
constexpr CodeKindResult kCommandCodes[] = {
    {10000, 0, kSvcOk},
    {10001, 1, kSvcOk},
    {10002, 2, kSvcOk},
    {10003, 3, kSvcOk},
    {10004, 4, kSvcOk},
    {10005, 5, kSvcOk},
    {10006, 6, kSvcOk},
    {10007, 12, kSvcOk},
    {30001, 8, kSvcCommandFailed30001},
    {50002, 10, kSvcCommandFailed50002},
    {50005, 7, kSvcCommandFailed50005},
    {50006, 6, kSvcCommandFailed50006},
    {50007, 11, kSvcCommandFailed50007},
    {50011, 9, kSvcCommandFailed50011},
};

uint32_t parse_code(const char* text) {
    return plat_strtoul(text, nullptr, 10);
}

// In this form CODE is read by path as element text, not as an attribute. The same number means
// something else here: 50002 gives kSvcErrorDocument50002, while in a command result it gives
// kSvcCommandFailed50002.
uint32_t check_error_document(const uXMLElement* root) {
    const char* text = uXMLGetTextByPath(root, "CODE");
    if (!text) {
        return kSvcErrorDocument;
    }
    uint32_t code = parse_code(text);
    for (const CodeResult& row : kErrorDocumentCodes) {
        if (row.service_code == code) {
            return row.result;
        }
    }
    return kSvcErrorDocument;
}

// CODE and SCOPE must both be present, even for codes whose outcome ignores the scope. The kind is
// written only when the command table is reached, so after an earlier return the caller's value is
// unchanged.
uint32_t judge_response(const uXMLElement* response, uint32_t* result_kind) {
    const char* code_text = uXMLGetAttr(response, "CODE");
    if (!code_text) {
        return kSvcMalformedResponse;
    }
    uint32_t code = parse_code(code_text);
    const char* scope = uXMLGetAttr(response, "SCOPE");
    if (!scope) {
        return kSvcMalformedResponse;
    }
    // Must precede the scope tests: 240000 with scope REQUEST has to return kSvcRefused240000, not
    // the general kSvcRequestRefused.
    for (const CodeResult& row : kScopeFreeCodes) {
        if (row.service_code == code) {
            return row.result;
        }
    }
    if (plat_stricmp(scope, "REQUEST") == 0) {
        return kSvcRequestRefused;
    }
    if (plat_stricmp(scope, "COMMAND") == 0) {
        return kSvcCommandRefused;
    }
    // These defaults stand when no row matches: 10042 would give kind 10042 and kSvcOk, whereas
    // 10007 is mapped to kind 12.
    uint32_t kind = code;
    uint32_t result = kSvcOk;
    for (const CodeKindResult& row : kCommandCodes) {
        if (row.service_code == code) {
            kind = row.kind;
            result = row.result;
            break;
        }
    }
    if (result_kind) {
        *result_kind = kind;
    }
    return result;
}

}  // namespace

uint32_t svc_new_requests(uXMLElement** holder, const char* language) {
    if (!holder) {
        return kSvcBadArgument;
    }
    *holder = uXMLCreateElement("REQUESTS", nullptr);
    if (!*holder) {
        return kSvcNoMemory;
    }
    if (!language || language[0] == '\0') {
        return kSvcOk;
    }
    uXMLElement* format = uXMLCreateElement("FORMAT", nullptr);
    if (!format) {
        uXMLReleaseElement(holder);
        return kSvcNoMemory;
    }
    // Attached before LANG is added, so releasing the root also releases FORMAT if the next step
    // fails.
    uXMLAddChild(*holder, format);
    if (uXMLAddNewChildIfOk(format, kSvcOk, "LANG", language, nullptr) != kXmlOk) {
        uXMLReleaseElement(holder);
        return kSvcNoMemory;
    }
    return kSvcOk;
}

uint32_t svc_new_request(uXMLElement** holder, const char* command, const char* type,
                         const char* input, const char* output, const char* ident) {
    if (!holder) {
        return kXmlBadArgument;
    }
    *holder = uXMLCreateElement("REQUEST", nullptr);
    if (!*holder) {
        return kSvcNoMemory;
    }
    const struct {
        const char* name;
        const char* value;
    } attributes[] = {
        {"CMD", command}, {"IDENT", ident}, {"TYPE", type}, {"INPUT", input}, {"OUTPUT", output},
    };
    for (const auto& attribute : attributes) {
        // Null means the attribute is left out; an empty string is still set as a value.
        if (!attribute.value) {
            continue;
        }
        uint32_t result = uXMLSetAttr(*holder, attribute.name, attribute.value);
        if (result != kXmlOk) {
            uXMLReleaseElement(holder);
            return result;
        }
    }
    return kSvcOk;
}

uint32_t svc_check_response(uXMLElement* response_root, uXMLElement** match, const char* ident,
                            uint32_t* result_kind) {
    if (!response_root || !match) {
        return kSvcBadArgument;
    }
    const char* root_name = uXMLGetName(response_root);
    if (!root_name) {
        return kSvcMalformedResponse;
    }
    if (plat_strcmp(root_name, "ERROR") == 0) {
        return check_error_document(response_root);
    }
    if (plat_strcmp(root_name, "RESPONSES") != 0 || !response_root->first_child) {
        return kSvcMalformedResponse;
    }
    uXMLElement* found = nullptr;
    for (uXMLElement* child = response_root->first_child; child; child = child->next_sibling) {
        // Other children are passed over without moving *match.
        if (!child->name || plat_strcmp(child->name, "RESPONSE") != 0) {
            continue;
        }
        *match = child;
        const char* answered = uXMLGetAttr(child, "IDENT");
        // With a null ident, or a RESPONSE lacking IDENT, nothing matches and the search runs on.
        // If two answers share the ident, the first one wins.
        if (answered && ident && plat_strcmp(answered, ident) == 0) {
            found = child;
            break;
        }
    }
    if (!found) {
        return kSvcNoMatchingResponse;
    }
    return judge_response(found, result_kind);
}

// A printed long takes at most 20 characters, so a prefix of up to 43 fits in the 64 bytes with
// the terminating zero.
void svc_make_ident(char* ident, const char* prefix) {
    plat_format(ident, kSvcIdentRoom, "%s%ld", prefix, static_cast<long>(plat_rand()));
}
