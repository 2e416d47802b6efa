// The module's diagnostics log: leveled, time-stamped lines appended to a monthly text file.
// One object is shared by the host's thread and the submission worker; each line is written
// under the lock with its own open and close, so the file is never held between messages.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/os/sync.h"
#include "platform/wformat.h"

// Levels the module writes with; 0 is accepted and writes nothing.
inline constexpr int32_t kLogNone = 0;
inline constexpr int32_t kLogInfo = 1;
inline constexpr int32_t kLogWarning = 2;
inline constexpr int32_t kLogError = 3;
inline constexpr int32_t kLogPlain = 4;  // the message alone, no stamp or level word

inline constexpr int32_t kLogArchiveThreshold = 6500000;
inline constexpr uint32_t kLogPathChars = 259;
inline constexpr uint32_t kLogMessageChars = 399;
inline constexpr uint32_t kLogStampChars = 127;

class DiagnosticsLog {
  public:
    static std::unique_ptr<DiagnosticsLog> Open();
    /* The manager's log: switched by the registry, named after the current month in the
       current directory, an oversized file of the same name archived first. Null only when
       the object cannot be allocated. */

    DiagnosticsLog(const char16_t* file_name, bool disabled, int32_t archive_threshold);
    /* A disabled log keeps no path and no lock. Otherwise the path is set to file_name, an
       existing file there larger than archive_threshold bytes is archived, and the lock made. */
    ~DiagnosticsLog();
    /* Closes the log (Close) and frees it. */
    DiagnosticsLog(const DiagnosticsLog&) = delete;
    DiagnosticsLog& operator=(const DiagnosticsLog&) = delete;

    bool SetPath(const char16_t* path);
    /* False for a null or empty path (the old one stays); at most kLogPathChars are taken. */
    bool SetDirectory(const char16_t* directory);
    /* The monthly name inside directory; a null directory gives the bare name. No archiving. */

    // True when written, when logging is off or for level 0; false when there is no path, the
    // log is not ready or the file cannot be written. The arguments fill the format once; the
    // result is never read as a format again, so a '%' in data is written as it is.
    template <typename... Args>
    bool Write(int32_t level, const char16_t* format, const Args&... args) {
        if (disabled_ || level == kLogNone) {
            return true;
        }
        return WriteMessage(level, plat_wformat(kLogMessageChars, format, args...));
    }

    void Close();
    /* Waits for a line being written, then stops all writing. Safe to call twice. */

    bool disabled() const { return disabled_; }
    bool ready() const { return ready_.load(); }
    const char16_t* path() const { return path_; }

  private:
    bool WriteMessage(int32_t level, const std::u16string& message);
    /* Writes one stamped line of message at level; the result of Write. */
    void ArchiveIfLarge();
    /* Archives the file at the path when it has grown past the archive threshold. */

    char16_t path_[kLogPathChars + 1] = {};
    int32_t archive_threshold_;
    OsLock lock_ = nullptr;
    std::atomic<bool> ready_{false};
    bool disabled_;
};
