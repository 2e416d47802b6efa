// Test helpers for anything that writes the diagnostics log: a temporary directory that is
// also the current directory and holds the registry file, so no test touches the real home.
#pragma once

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/local_clock.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/user_registry.h"

namespace logtest {

// The ASCII text as UTF-16, byte for unit.
inline std::u16string Wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// The lines of text without their line feeds; an unterminated tail is a line too, a final line
// feed adds none.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));  // an unterminated tail shows up as a line
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The monthly file name, worked out from the C library's clock rather than the module's.
inline std::string ExpectedMonthlyName() {
    const std::tm local = real_local_now();
    char name[64];
    std::snprintf(name, sizeof(name), "wom_log_%04d%02d.txt", local.tm_year + 1900,
                  local.tm_mon + 1);
    return name;
}

// A fresh directory, current while the object lives, with $ZELT_REGISTRY and $HOME pointing
// into it so nothing reaches the real registry file or home.
class TempCurrentDir {
  public:
    TempCurrentDir() : dir_("womlog") {
        if (dir_.path().empty()) {
            return;  // the test has failed already
        }
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        registry_.emplace("ZELT_REGISTRY", File("registry.reg"));
        home_.emplace("HOME", dir_.path());
    }
    ~TempCurrentDir() {
        if (dir_.path().empty()) {
            return;
        }
        std::filesystem::current_path(old_cwd_);
        registry_.reset();
        home_.reset();
    }
    TempCurrentDir(const TempCurrentDir&) = delete;
    TempCurrentDir& operator=(const TempCurrentDir&) = delete;

    const std::string& dir() const { return dir_.path(); }
    std::string File(const std::string& name) const { return dir_.file(name); }

    // The logging switch as a .reg text, its one line ("sonotype_sdk_logging"=dword:00000001);
    // nullopt leaves the value out of the key. On Windows the same line goes into the real
    // registry, private to this process; a line it cannot write fails the test.
    void WriteRegistry(const std::optional<std::string>& switch_line) const {
#ifdef _WIN32
        std::vector<std::string> lines;
        if (switch_line) {
            lines.push_back(*switch_line);
        }
        ASSERT_TRUE(user_.ok());
        ASSERT_TRUE(PrivateCurrentUser::write_key(lines));
        return;
#endif
        std::ofstream out(File("registry.reg"), std::ios::binary | std::ios::trunc);
        out << "Windows Registry Editor Version 5.00\r\n\r\n"
            << "[HKEY_CURRENT_USER\\Software\\Murlowick]\r\n";
        if (switch_line) {
            out << *switch_line << "\r\n";
        }
    }

  private:
    TempDir dir_;  // first, so it is removed after the old directory is current again
    std::filesystem::path old_cwd_;
    std::optional<ScopedEnv> registry_;
    std::optional<ScopedEnv> home_;
#ifdef _WIN32
    PrivateCurrentUser user_;  // no key of the module's until a test writes one
#endif
};

// The log's lines without their time stamps: "INFO - message"; a plain line stays as it is.
inline std::vector<std::string> LinesWithoutStamps(const std::string& text) {
    std::vector<std::string> lines;
    for (const std::string& line : SplitLines(text)) {
        bool stamped = line.size() > 18 && line[2] == '/' && line[5] == '/' && line[8] == ' ' &&
                       line[11] == ':' && line[14] == ':' && line[17] == ' ';
        lines.push_back(stamped ? line.substr(18) : line);
    }
    return lines;
}

class LogTestDir : public ::testing::Test {
  protected:
    void SetUp() override {
        temp_.emplace();
        dir_ = temp_->dir();
    }
    void TearDown() override { temp_.reset(); }

    std::string File(const std::string& name) const { return temp_->File(name); }
    std::u16string WideFile(const std::string& name) const { return Wide(File(name)); }
    void WriteRegistry(const std::optional<std::string>& line) const { temp_->WriteRegistry(line); }

    std::string dir_;

  private:
    std::optional<TempCurrentDir> temp_;
};

}  // namespace logtest
