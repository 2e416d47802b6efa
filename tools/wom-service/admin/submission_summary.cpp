#include "admin/submission_summary.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/plat_ptr.h"
#include "xml/xml.h"
#include "xml/xml_tree_holder.h"

namespace {

bool named(const uXMLElement* element, const char* name) {
    const char* own = uXMLGetName(element);
    return own && std::strcmp(own, name) == 0;
}

std::string attribute(const uXMLElement* element, const char* name) {
    const char* value = uXMLGetAttr(element, name);
    return value ? value : "";
}

FingerprintSummary describe(const uXMLElement* fingerprint) {
    FingerprintSummary out;
    const std::string generator = attribute(fingerprint, "GENERATOR");
    const std::string algorithm = attribute(fingerprint, "ALGORITHM");
    out.generator = !generator.empty()   ? generator
                    : !algorithm.empty() ? "algorithm " + algorithm
                                         : "unnamed";
    out.track = attribute(fingerprint, "TRACK_ORDINAL");
    for (const uXMLAttr* a = fingerprint->attributes; a; a = a->next) {
        out.attributes.emplace_back(a->name, a->value);
    }
    const char* text = uXMLGetText(fingerprint);
    out.text_bytes = text ? std::strlen(text) : 0;
    return out;
}

// Every FINGERPRINT in document order, not looking inside one (its children are the
// generator's own). Walked with an explicit stack: the parser allows deep nesting.
void collect(const uXMLElement* root, std::vector<FingerprintSummary>* found) {
    std::vector<const uXMLElement*> pending = {root};
    while (!pending.empty()) {
        const uXMLElement* element = pending.back();
        pending.pop_back();
        if (named(element, "FINGERPRINT")) {
            found->push_back(describe(element));
            continue;
        }
        const size_t first = pending.size();
        for (const uXMLElement* child = element->first_child; child; child = child->next_sibling) {
            pending.push_back(child);
        }
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    }
}

}  // namespace

SubmissionSummary summarize_submission(const std::string& payload, bool with_document) {
    SubmissionSummary out;
    XmlTree tree;
    if (payload.empty() || payload.size() > UINT32_MAX ||
        uXMLParseBuf(payload.data(), static_cast<uint32_t>(payload.size()), tree.out()) != 0 ||
        !tree) {
        return out;
    }
    out.parsed = true;
    out.root = uXMLGetName(tree.get()) ? uXMLGetName(tree.get()) : "";
    collect(tree.get(), &out.fingerprints);
    for (const FingerprintSummary& fingerprint : out.fingerprints) {
        if (std::find(out.generators.begin(), out.generators.end(), fingerprint.generator) ==
            out.generators.end()) {
            out.generators.push_back(fingerprint.generator);
        }
    }
    if (with_document) {
        PlatPtr<char> rendered(uXMLRenderToStr(tree.get(), false));
        out.document = rendered ? rendered.get() : "";
    }
    return out;
}
