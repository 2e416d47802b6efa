#include "codes/code_names.h"

#include "codes/code_table.h"
#include "platform/format.h"

const char* code_name(uint32_t code) {
    uint32_t low = 0;
    uint32_t high = kCodeNameCount;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (kCodeNames[middle].code < code) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low < kCodeNameCount && kCodeNames[low].code == code ? kCodeNames[low].name : nullptr;
}

CodeText code_text(uint32_t code) {
    CodeText out{};
    const char* name = code_name(code);
    // The room holds the longest joined names with the value; a longer one is cut, never
    // unterminated.
    if (code == 0) {
        (void)plat_format(out.text, sizeof(out.text), "0 (success)");
    } else if (name != nullptr) {
        (void)plat_format(out.text, sizeof(out.text), "%s (0x%08X)", name, code);
    } else {
        (void)plat_format(out.text, sizeof(out.text), "0x%08X (no name)", code);
    }
    out.text[sizeof(out.text) - 1] = '\0';
    return out;
}
