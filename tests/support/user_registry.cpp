/*
 * Redirects HKEY_CURRENT_USER to a key named after the process id, and writes test values through
 * the ordinary registry calls. The static methods keep no state and act on whatever
 * HKEY_CURRENT_USER means at that moment, so an object whose ok() is true has to be alive around
 * them. The destructor undoes the redirection first and then deletes the private key.
 */
#include "support/user_registry.h"

#ifdef _WIN32

#include <cstdlib>

namespace {

constexpr char kTestsKey[] = "Software\\WomTests";
constexpr char kModuleKey[] = "Software\\Murlowick";

}  // namespace

PrivateCurrentUser::PrivateCurrentUser() {
    // The real HKEY_CURRENT_USER of the tree's wine prefix holds one key per test process.
    name_ = std::string(kTestsKey) + "\\" + std::to_string(GetCurrentProcessId());
    // Process ids are reused, so an earlier process that ended without its destructor may have
    // left values under this name.
    RegDeleteTreeA(HKEY_CURRENT_USER, name_.c_str());
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    if (RegOverridePredefKey(HKEY_CURRENT_USER, key) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return;
    }
    // Set only after both steps succeed, so a null root_ tells the destructor that there is no
    // redirection to undo.
    root_ = key;
}

PrivateCurrentUser::~PrivateCurrentUser() {
    if (root_ == nullptr) {
        return;
    }
    // This must come before the deletion: name_ is a path under the real HKEY_CURRENT_USER, and
    // while redirected it would be looked up inside the private key itself.
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegCloseKey(root_);
    RegDeleteTreeA(HKEY_CURRENT_USER, name_.c_str());
}

bool PrivateCurrentUser::remove(const char* subkey) {
    const LONG status = RegDeleteTreeA(HKEY_CURRENT_USER, subkey);
    // A key that was not there counts as removed.
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

namespace {

bool set_value(const char* subkey, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, subkey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const LONG status = RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

}  // namespace

bool PrivateCurrentUser::set_dword(const char* subkey, const char* name, uint32_t value) {
    const DWORD data = value;
    return set_value(subkey, name, REG_DWORD, &data, sizeof data);
}

bool PrivateCurrentUser::set_string(const char* subkey, const char* name,
                                    const std::string& value) {
    // The size includes the terminating null, as REG_SZ data requires: "abc" is stored as 4 bytes.
    return set_value(subkey, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

bool PrivateCurrentUser::write_key(const std::vector<std::string>& lines) {
    if (!remove(kModuleKey)) {
        return false;
    }
    HKEY key = nullptr;
    // set_value creates the key on demand, so this call matters when there are no lines to write.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kModuleKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    for (const std::string& line : lines) {
        if (line.empty()) {
            continue;  // a blank line, as a .reg text may have
        }
        // For "name"=dword:0000000a with its quotes, close is 5, the name is the 4 characters from
        // 1, and the value starts at 7. The hexadecimal digits follow the 6 characters of "dword:"
        // and give 10. Lines before a malformed one stay written when false is returned.
        const size_t close = line.find("\"=", 1);
        if (line.empty() || line[0] != '"' || close == std::string::npos) {
            return false;
        }
        const std::string name = line.substr(1, close - 1);
        const std::string value = line.substr(close + 2);
        if (value.rfind("dword:", 0) == 0) {
            if (!set_dword(kModuleKey, name.c_str(),
                           static_cast<uint32_t>(std::strtoul(value.c_str() + 6, nullptr, 16)))) {
                return false;
            }
        } else if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            if (!set_string(kModuleKey, name.c_str(), value.substr(1, value.size() - 2))) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

#endif  // _WIN32
