// Small helpers of the seam tests: a temporary directory removed afterwards, files written
// into it, and environment variables set for one test and put back after it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class SeamsTempDir {
  public:
    SeamsTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "seams-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) != nullptr) {
            path_ = name.data();
        }
    }
    ~SeamsTempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    SeamsTempDir(const SeamsTempDir&) = delete;
    SeamsTempDir& operator=(const SeamsTempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes the bytes as they are (no line-end translation); creates missing folders.
    std::string write(const std::string& name, const std::string& bytes) const {
        std::string full = file(name);
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary | std::ios::trunc) << bytes;
        return full;
    }

  private:
    std::string path_;
};

// Sets (or with nullopt removes) a variable for the scope; the old state comes back after.
class SeamsEnv {
  public:
    SeamsEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        apply(value);
    }
    ~SeamsEnv() { apply(old_); }
    SeamsEnv(const SeamsEnv&) = delete;
    SeamsEnv& operator=(const SeamsEnv&) = delete;

  private:
    void apply(const std::optional<std::string>& value) {
        if (value) {
            setenv(name_.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    std::string name_;
    std::optional<std::string> old_;
};
