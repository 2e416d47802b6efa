// Writing to a TrackSubmit's log, which may be absent.
#pragma once

#include "log/diagnostics_log.h"

template <typename... Args>
void submit_log(DiagnosticsLog* log, int32_t level, const char16_t* format, const Args&... args) {
    if (log != nullptr) {
        log->Write(level, format, args...);
    }
}
