/*
 * Searches one directory for regular files matching a UTF-16 pattern. os_find_first does all the
 * directory reading, then sorts the matches and stores their names in a heap object that serves as
 * the search handle. os_find_next works from that object alone, and os_find_close must free it.
 */
#include "platform/os/dirsearch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/os/find_names.h"
#include "platform/utf_convert.h"

namespace {

// stat follows symbolic links, so a link to a regular file counts and a dangling one does not.
bool is_regular_file(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

OsFind os_find_first(const char16_t* pattern, OsFindData* data) {
    std::string native;
    if (data == nullptr || !plat_utf16_to_utf8(pattern, &native)) {
        return nullptr;
    }
    try {
        size_t slash = native.rfind('/');
        std::string directory(1, '.');
        std::string tail = native;
        if (slash != std::string::npos) {
            // The slash stays with the directory, so "/x" searches "/" and not an empty path.
            directory.assign(native, 0, slash + 1);
            tail.assign(native, slash + 1, std::string::npos);
        }
        std::u16string name_pattern;
        // A pattern ending in a slash leaves no name to match and finds nothing.
        if (!plat_utf8_to_utf16(tail.data(), tail.size(), &name_pattern) || name_pattern.empty()) {
            return nullptr;
        }

        // The smart pointer closes the directory on early returns and when an allocation throws.
        std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()), closedir);
        if (dir == nullptr) {
            return nullptr;
        }
        std::vector<std::string> found;
        while (dirent* entry = readdir(dir.get())) {
            std::string entry_name = entry->d_name;
            std::u16string wide;
            // A name that is not UTF-8 has no wide form the module could load it by.
            if (!plat_utf8_to_utf16(entry_name.data(), entry_name.size(), &wide) ||
                wide.size() >= kOsFindNameCapacity ||
                !os_name_matches(wide.c_str(), name_pattern.c_str())) {
                continue;
            }
            std::string full;
            full.append(directory);
            if (full.back() != '/') {
                full.push_back('/');
            }
            full.append(entry_name);
            if (is_regular_file(full)) {
                found.push_back(std::move(entry_name));
            }
        }
        dir.reset();
        if (found.empty()) {
            return nullptr;
        }
        // readdir promises no order; sorting by bytes makes results repeatable, with "B" before
        // "a".
        std::sort(found.begin(), found.end());

        auto search = std::make_unique<OsFindTag>();
        for (const std::string& name : found) {
            std::u16string wide;
            // The result needs no check, since each name passed this same conversion during the
            // scan.
            plat_utf8_to_utf16(name.data(), name.size(), &wide);
            search->names.push_back(std::move(wide));
        }
        find_deliver(search.get(), data);
        // Ownership passes to the caller here.
        return search.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool os_find_next(OsFind search, OsFindData* data) {
    if (search == nullptr || data == nullptr) {
        return false;
    }
    return find_deliver(search, data);
}

void os_find_close(OsFind search) {
    delete search;
}
