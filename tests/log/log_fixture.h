// Test helpers for anything that writes the diagnostics log: a temporary directory that is
// also the current directory and holds the registry file, so no test touches the real home.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace logtest {

inline std::u16string Wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[32];
    std::snprintf(name, sizeof(name), "wom_log_%04d%02d.txt", local.tm_year + 1900,
                  local.tm_mon + 1);
    return name;
}

// Sets (or with nullopt removes) an environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        Apply(value);
    }
    ~ScopedEnv() { Apply(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Apply(const std::optional<std::string>& value) {
        if (value) {
            setenv(name_.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    std::string name_;
    std::optional<std::string> old_;
};

// A fresh directory, made current for the test, with $ZELT_REGISTRY pointing into it.
class LogTestDir : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "womlog-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        dir_ = name.data();
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        registry_.emplace("ZELT_REGISTRY", File("registry.reg"));
        home_.emplace("HOME", dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_cwd_);
        registry_.reset();
        home_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string File(const std::string& name) const { return dir_ + "/" + name; }
    std::u16string WideFile(const std::string& name) const { return Wide(File(name)); }

    // The logging switch as a .reg text; nullopt leaves the value out of the key.
    void WriteRegistry(const std::optional<std::string>& switch_line) const {
        std::ofstream out(File("registry.reg"), std::ios::binary | std::ios::trunc);
        out << "Windows Registry Editor Version 5.00\r\n\r\n"
            << "[HKEY_CURRENT_USER\\Software\\Murlowick]\r\n";
        if (switch_line) {
            out << *switch_line << "\r\n";
        }
    }
    void SwitchLogOn() const { WriteRegistry("\"sonotype_sdk_logging\"=dword:00000001"); }

    std::string dir_;

private:
    std::filesystem::path old_cwd_;
    std::optional<ScopedEnv> registry_;
    std::optional<ScopedEnv> home_;
};

}  // namespace logtest
