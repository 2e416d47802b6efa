/*
 * Makes a uniquely named directory and lets path_ alone carry the outcome: it is set only once the
 * directory exists, and while empty it keeps the Windows loop trying and tells the destructor to
 * remove nothing.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "support/files.h"

TempDir::TempDir(const std::string& prefix) {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) {
        base = "/tmp";
    }
#ifdef _WIN32
    // No mkdtemp in the Windows run-time: random names until one is new.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        std::string name = prefix + "-";
        for (int i = 0; i < 6; ++i) {
            name += "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
        }
        std::filesystem::path candidate = base / name;
        // The result is false both for a name already taken and for an error, so either one leads
        // to the next of the 100 attempts.
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate.string();
        }
    }
    if (path_.empty()) {
        ADD_FAILURE() << "no temporary directory in " << base.string();
    }
#else
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the six X's in the buffer itself, so pattern holds the real path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "no temporary directory from " << pattern;
        return;
    }
    path_ = pattern;
#endif
}

TempDir::~TempDir() {
    if (!path_.empty()) {
        std::error_code ignored;
        // The error_code form reports a failed removal without throwing out of the destructor.
        std::filesystem::remove_all(path_, ignored);
    }
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    std::string full = file(name);
    std::filesystem::create_directories(utf8_path(full).parent_path());
    write_file(full, bytes);
    return full;
}
