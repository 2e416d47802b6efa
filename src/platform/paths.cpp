// Small operations on wide paths: existence, size and a free numbered name.
#include <memory>
#include <new>

#include "platform/os/files.h"
#include "platform/text.h"

namespace {

constexpr uint32_t kLastCandidate = 0xFFFF;

// Appends to a bounded wide buffer, always leaving it terminated; text past the room is cut.
class WideWriter {
  public:
    // The capacity must be at least 1, because the terminator is written at once; path_make_unique
    // turns a zero away first.
    WideWriter(char16_t* buffer, uint32_t capacity) : buffer_(buffer), capacity_(capacity) {
        buffer_[0] = 0;
    }
    void put(const char16_t* text) {
        for (; *text != 0; ++text) {
            put(*text);
        }
    }
    void put(char16_t unit) {
        // One unit stays reserved for the terminator: with a capacity of 5, "abcdef" is kept as
        // "abcd" and the rest is dropped.
        if (length_ + 1 < capacity_) {
            buffer_[length_++] = unit;
            buffer_[length_] = 0;
        }
    }
    void put_decimal(uint32_t value) {
        // Ten digits hold the largest value, 4294967295. They are gathered lowest first and
        // written back in reverse; the do loop makes 0 come out as "0".
        char16_t digits[10];
        int n = 0;
        do {
            digits[n++] = static_cast<char16_t>(u'0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n > 0) {
            put(digits[--n]);
        }
    }

  private:
    char16_t* buffer_;
    uint32_t capacity_;
    uint32_t length_ = 0;
};

}  // namespace

bool path_exists(const char16_t* path) {
    if (path == nullptr || path[0] == 0) {
        return false;
    }
    // The call answers 0 for a path that exists, so this is not a plain truth test.
    return os_file_exists_wide(path) == 0;
}

// A result of 0 can also mean an empty file; path_exists tells the two apart.
uint32_t path_file_size(const char16_t* path) {
    if (path == nullptr || path[0] == 0) {
        return 0;
    }
    OsFileInfo info;
    if (os_file_stat_wide(path, &info) != 0) {
        return 0;
    }
    return static_cast<uint32_t>(info.size);
}

bool path_make_unique(char16_t* path, uint32_t capacity) {
    if (path == nullptr || capacity == 0) {
        return false;
    }
    // Each candidate is written over path itself, so the original text has to live in a separate
    // copy that base and extension can point into.
    std::unique_ptr<char16_t[]> work(new (std::nothrow) char16_t[capacity]);
    if (!work) {
        return false;
    }
    // A path that does not end inside its own buffer cannot be read safely, let alone grown.
    uint32_t length = 0;
    while (length < capacity && path[length] != 0) {
        work[length] = path[length];
        ++length;
    }
    if (length == capacity) {
        return false;
    }
    work[length] = 0;

    const char16_t* base = work.get();
    const char16_t* extension = nullptr;
    // Splits at the last dot by overwriting it with a terminator: "a.tar.gz" gives base "a.tar"
    // and extension "gz".
    for (uint32_t i = length; i-- > 0;) {
        if (work[i] == u'.') {
            work[i] = 0;
            extension = &work[i + 1];
            break;
        }
    }

    for (uint32_t i = 0; i < kLastCandidate;) {
        // The first pass tests the caller's own path, which is why a free one comes back
        // unchanged. Later passes test the candidate written by the pass before, such as "report
        // (1).txt" for "report.txt".
        if (!path_exists(path)) {
            return true;
        }
        ++i;
        WideWriter candidate(path, capacity);
        candidate.put(base);
        candidate.put(u" (");
        candidate.put_decimal(i);
        candidate.put(u')');
        if (extension != nullptr && extension[0] != 0) {
            candidate.put(u'.');
            candidate.put(extension);
        }
    }
    return false;
}
