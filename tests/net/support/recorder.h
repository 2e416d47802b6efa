// A line handler for sock_transact that writes down every call, and can stop at a chosen one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/socket_layer.h"

namespace nettest {

struct LineCall {
    uint32_t kind;
    std::string bytes;
    bool operator==(const LineCall&) const = default;
};

struct LineRecorder {
    std::vector<LineCall> calls;
    size_t stop_at_call = SIZE_MAX;  // index of the call answered with stop_code
    uint32_t stop_code = 0;

    // The header-line calls, in order.
    std::vector<LineCall> headers() const {
        std::vector<LineCall> out;
        for (const LineCall& c : calls) {
            if (c.kind == kSockLineHeader)
                out.push_back(c);
        }
        return out;
    }
    // The body calls' bytes, joined.
    std::string body() const {
        std::string out;
        for (const LineCall& c : calls) {
            if (c.kind == kSockLineBody)
                out += c.bytes;
        }
        return out;
    }

    // The handler: state is the LineRecorder. Records the call and answers 0, or stop_code for
    // the call at stop_at_call; a header line not zero-terminated in place is refused (0xDEAD)
    // unrecorded.
    static uint32_t handle(void* state, uint32_t kind, char* bytes, uint32_t count) {
        auto& r = *static_cast<LineRecorder*>(state);
        // Header lines must come zero-terminated in place.
        if (kind == kSockLineHeader && bytes[count] != '\0')
            return 0xDEAD;
        r.calls.push_back({kind, std::string(bytes, count)});
        return r.calls.size() - 1 == r.stop_at_call ? r.stop_code : 0;
    }
};

}  // namespace nettest
