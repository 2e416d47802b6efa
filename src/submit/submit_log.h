// Writing to a TrackSubmit's log, which may be absent.
#pragma once

#include "log/diagnostics_log.h"
#include "platform/text.h"

template <typename... Args>
void submit_log(DiagnosticsLog* log, int32_t level, const char16_t* format, const Args&... args) {
    if (log != nullptr) {
        log->Write(level, format, args...);
    }
}

// A UTF-8 field as the log's wide text, for the scope; an absent or unconvertible one logs as
// empty.
class SubmitLogText {
  public:
    explicit SubmitLogText(const char* utf8) : wide_(text_utf8_to_wide(utf8)) {}
    ~SubmitLogText() { text_free(&wide_); }
    SubmitLogText(const SubmitLogText&) = delete;
    SubmitLogText& operator=(const SubmitLogText&) = delete;

    const char16_t* get() const { return wide_ != nullptr ? wide_ : u""; }

  private:
    char16_t* wide_;
};
