// Parses the input from a block of exactly its size, renders what came out in every layout,
// parses that rendering back and compares, then releases everything. Any block left over
// is a leak and aborts the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/memory.h"
#include "xml/xml.h"

namespace {

bool started = false;

// Our own rendering must always parse back to an equal tree, unless the tree holds an element
// with both text and children (its rendering changes the text) or a text that starts with
// white space (the parser skips it).
bool renders_faithfully(const uXMLElement* e) {
    if (e->text &&
        (e->first_child || e->text[0] == ' ' || (e->text[0] >= '\t' && e->text[0] <= '\r'))) {
        return false;
    }
    for (const uXMLElement* c = e->first_child; c; c = c->next_sibling) {
        if (!renders_faithfully(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!started) {
        // Started once per process; a second start only says so.
        (void)plat_mem_init();
        started = true;
    }
    const int32_t live = plat_test_live_blocks();
    char* block = static_cast<char*>(std::malloc(size ? size : 1));
    if (size) {
        std::memcpy(block, data, size);
    }
    uXMLElement* root = nullptr;
    uint32_t rc = uXMLParseBuf(block, static_cast<uint32_t>(size), &root);
    std::free(block);
    if (rc != 0 && root != nullptr) {
        std::abort();
    }
    if (root) {
        for (int layout = 0; layout < 4; ++layout) {
            char* text = uXMLRenderToStrEx(root, layout & 1, layout & 2, layout & 2);
            if (!text) {
                std::abort();
            }
            uXMLElement* again = nullptr;
            uint32_t rc2 = uXMLParseStr(text, &again);
            // The tree is at most kXmlMaxDepth deep, so recursion in this check is bounded.
            if (rc2 != 0 || (renders_faithfully(root) && !uXMLElementsEqual(root, again))) {
                std::abort();
            }
            uXMLReleaseElement(&again);
            plat_free(text);
        }
        uXMLReleaseElement(&root);
    }
    if (plat_test_live_blocks() != live) {
        std::abort();
    }
    return 0;
}
