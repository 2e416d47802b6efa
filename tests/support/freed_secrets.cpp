/*
 * Registers itself as the memory layer's free hook and searches each block handed to it for the
 * secrets, with one lock guarding the results.
 */
#include "support/freed_secrets.h"

#ifdef WOM_TEST_HOOKS

#include <algorithm>

#include "platform/memory.h"

FreedSecrets::FreedSecrets(std::vector<std::string> secrets) : secrets_(std::move(secrets)) {
    // The members are already built when the body runs, so a free reported at once finds them
    // ready.
    plat_test_watch_frees(&FreedSecrets::watch, this);
}

FreedSecrets::~FreedSecrets() {
    plat_test_watch_frees(nullptr, nullptr);
}

std::vector<std::string> FreedSecrets::found() const {
    std::lock_guard<std::mutex> hold(lock_);
    return found_;
}

uint64_t FreedSecrets::blocks_seen() const {
    std::lock_guard<std::mutex> hold(lock_);
    return blocks_;
}

void FreedSecrets::watch(void* context, const uint8_t* block, uint32_t size) {
    auto* self = static_cast<FreedSecrets*>(context);
    std::lock_guard<std::mutex> hold(self->lock_);
    ++self->blocks_;
    for (const std::string& secret : self->secrets_) {
        const uint8_t* first = reinterpret_cast<const uint8_t*>(secret.data());
        // search answers the block's end when nothing matches. A secret is noted once per block,
        // however often it occurs there.
        if (std::search(block, block + size, first, first + secret.size()) != block + size) {
            self->found_.push_back(secret);
        }
    }
}

#endif  // WOM_TEST_HOOKS
