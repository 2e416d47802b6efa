#include "log/diagnostics_log.h"

#include <new>

#include "log/log_settings.h"
#include "platform/file_layer.h"
#include "platform/os/codepage.h"
#include "platform/os/file_rename.h"
#include "platform/os/files.h"
#include "platform/os/path_separator.h"
#include "platform/os/time.h"
#include "platform/text.h"

namespace {

// The prefix of a level, stamp included; level 4 has none.
std::u16string line_prefix(int32_t level, const char16_t* stamp) {
    constexpr size_t kRoom = kLogStampChars + 16;
    switch (level) {
        case kLogInfo:
            return plat_wformat(kRoom, u"%ws INFO - ", stamp);
        case kLogWarning:
            return plat_wformat(kRoom, u"%ws WARNING - ", stamp);
        case kLogError:
            return plat_wformat(kRoom, u"%ws ERROR - ", stamp);
        case kLogPlain:
            return std::u16string();
        default:
            // The word is misspelt in every log this module has ever written; readers match it.
            return plat_wformat(kRoom, u"%ws UNKOWN - ", stamp);
    }
}

// The file holds UTF-8 on every system, never the run-time's locale text: on Windows the C
// locale cannot carry most characters and would drop them (a folder named "plugins-ü€" would
// come out as one byte). A unit UTF-8 cannot carry becomes '?', leaving a mark rather than
// dropping the line.
bool to_multibyte(const std::u16string& line, std::string* out) {
    int32_t length = static_cast<int32_t>(line.size());
    int32_t needed = os_wide_to_multibyte(kCodePageUtf8, line.data(), length, nullptr, 0, nullptr);
    if (needed <= 0) {
        return false;
    }
    out->resize(static_cast<size_t>(needed));
    return os_wide_to_multibyte(kCodePageUtf8, line.data(), length, out->data(), needed, nullptr) ==
           needed;
}

}  // namespace

std::unique_ptr<DiagnosticsLog> DiagnosticsLog::Open() {
    bool on = log_switch_on();
    std::u16string name = log_monthly_name(os_local_time());
    return std::unique_ptr<DiagnosticsLog>(
        new (std::nothrow) DiagnosticsLog(name.c_str(), !on, kLogArchiveThreshold));
}

DiagnosticsLog::DiagnosticsLog(const char16_t* file_name, bool disabled, int32_t archive_threshold)
    : archive_threshold_(archive_threshold), disabled_(disabled) {
    if (disabled_) {
        return;
    }
    SetPath(file_name);
    ArchiveIfLarge();
    lock_ = os_lock_create();
    ready_.store(lock_ != nullptr);
}

DiagnosticsLog::~DiagnosticsLog() {
    Close();
}

bool DiagnosticsLog::SetPath(const char16_t* path) {
    if (path == nullptr || path[0] == 0) {
        return false;
    }
    uint32_t i = 0;
    for (; i < kLogPathChars && path[i] != 0; ++i) {
        path_[i] = path[i];
    }
    path_[i] = 0;
    return true;
}

bool DiagnosticsLog::SetDirectory(const char16_t* directory) {
    std::u16string name = log_monthly_name(os_local_time());
    if (directory == nullptr) {
        return SetPath(name.c_str());
    }
    std::u16string path(directory);
    if (!path.empty() && path.back() != kOsPathSeparator) {
        path += kOsPathSeparator;
    }
    path += name;
    return SetPath(path.c_str());
}

void DiagnosticsLog::ArchiveIfLarge() {
    if (path_[0] == 0 || !path_exists(path_)) {
        return;
    }
    // The seam's 64-bit size: the 32-bit one wraps past 4 GiB, and a log that large would pass
    // for a small one and never be archived.
    OsFileInfo info{};
    if (os_file_stat_wide(path_, &info) != 0) {
        return;
    }
    if (archive_threshold_ >= 0 && info.size <= static_cast<uint64_t>(archive_threshold_)) {
        return;
    }
    char16_t archive[kLogPathChars + 1] = {};
    std::u16string name = plat_wformat(kLogPathChars, u"%ws.archive", path_);
    name.copy(archive, kLogPathChars);
    if (path_make_unique(archive, kLogPathChars + 1)) {
        // A log that cannot be archived keeps growing in place; the line is still written.
        (void)os_file_rename_wide(path_, archive);
    }
}

bool DiagnosticsLog::WriteMessage(int32_t level, const std::u16string& message) {
    if (path_[0] == 0) {
        return false;
    }
    char16_t stamp[kLogStampChars + 1] = {};
    os_time_stamp(os_local_time(), stamp, kLogStampChars + 1);
    if (!ready_.load()) {
        return false;
    }

    std::u16string line = line_prefix(level, stamp);
    line += message;
    line += u'\n';
    std::string bytes;
    if (!to_multibyte(line, &bytes)) {
        return false;
    }

    OsLockGuard guard(lock_);
    int32_t file = os_file_open_wide(path_, kFileOpenReadWrite | kFileOpenAppend | kFileOpenCreate,
                                     kFilePermRead | kFilePermWrite);
    if (file < 0) {
        return false;
    }
    // One write per line, so even another process appending to the file cannot split it.
    bool written = os_file_write(file, bytes.data(), static_cast<uint32_t>(bytes.size())) ==
                   static_cast<int32_t>(bytes.size());
    // The write above decided the outcome; the descriptor is unbuffered, so closing loses nothing.
    (void)os_file_close(file);
    return written;
}

void DiagnosticsLog::Close() {
    if (disabled_ || lock_ == nullptr) {
        return;
    }
    ready_.store(false);
    // A line already past the ready check finishes before the lock goes away.
    os_lock_enter(lock_);
    os_lock_leave(lock_);
    os_lock_destroy(lock_);
    lock_ = nullptr;
}
