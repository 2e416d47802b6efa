/*
 * Sees to it that the module's log is switched on, says where that log goes and tests whether it
 * can be written. ensure_module_log reads the user's settings and, when logging is off there,
 * writes a substitute settings file and names it in the environment. The LogOverlay it hands out
 * owns the file's directory, so it has to live as long as the module may read its settings.
 */
#include "module_settings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "log/log_settings.h"
#include "manager/manager_constants.h"
#include "platform/os/environment.h"
#include "platform/os/registry.h"
#include "platform/os/time.h"

namespace {

struct Settings {
    bool logging = false;
    std::string override_url;
};

// A missing key or value is no error: the defaults then stand, logging off and no service address.
Settings read_settings() {
    Settings settings;
    OsRegKey key = nullptr;
    if (os_reg_open_key(os_reg_current_user(), kLogRegistryKey, 0, kRegKeyRead, &key) != kRegOk) {
        return settings;
    }
    uint32_t type = 0;
    uint32_t value = 0;
    uint32_t size = sizeof(value);
    // A switch stored under another type than a dword counts as off, as does 0.
    if (os_reg_query_value(key, kLogSwitchValue, &type, reinterpret_cast<uint8_t*>(&value),
                           &size) == kRegOk &&
        type == kRegTypeDword && value != 0) {
        settings.logging = true;
    }
    // As the module reads it: a room of kOverrideUrlBytes, and a byte beyond it so a value
    // stored without its terminator still ends.
    char url[kOverrideUrlBytes + 1] = {};
    // The first query was given size by address and may have changed it, so it is set again.
    size = kOverrideUrlBytes;
    if (os_reg_query_value(key, kOverrideUrlValue, &type, reinterpret_cast<uint8_t*>(url), &size) ==
            kRegOk &&
        type == kRegTypeString) {
        settings.override_url = url;
    }
    // Closing a key opened for reading cannot lose anything.
    (void)os_reg_close_key(key);
    return settings;
}

// Puts a backslash before each backslash and quote, so that neither ends or alters the quoted
// value: a\b"c becomes a\\b\"c.
std::string reg_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

}  // namespace

LogOverlay::~LogOverlay() {
    std::error_code ignored;
    // The overload with an error code is used because a destructor must not throw.
    std::filesystem::remove_all(directory_, ignored);
}

bool ensure_module_log(std::unique_ptr<LogOverlay>* overlay, std::string* error) {
    Settings settings = read_settings();
    if (settings.logging) {
        return true;
    }
    std::error_code failed;
    std::filesystem::path base = std::filesystem::temp_directory_path(failed);
    if (failed) {
        *error = "no temporary directory for the module's settings";
        return false;
    }
    std::random_device random;
    std::filesystem::path directory = base / ("wom-host-" + std::to_string(random()));
    // create_directory also returns false when the name is already taken, so a directory made by
    // someone else is never adopted and later deleted.
    if (!std::filesystem::create_directory(directory, failed)) {
        *error = "cannot make " + directory.string();
        return false;
    }
    *overlay = std::make_unique<LogOverlay>(directory.string());
    // The overlay already owns the directory, so a failure from here on still gets it removed.
    std::filesystem::path file = directory / "registry.reg";
    std::ofstream out(file, std::ios::binary);
    out << "[HKEY_CURRENT_USER\\Software\\Murlowick]\n"
        << "\"" << kLogSwitchValue << "\"=dword:00000001\n";
    if (!settings.override_url.empty()) {
        out << "\"" << kOverrideUrlValue << "\"=\"" << reg_escape(settings.override_url) << "\"\n";
    }
    // Closing flushes the text, so the test of out below also catches a late write error; the
    // environment is changed only after a complete write.
    out.close();
    if (!out || !os_set_environment("ZELT_REGISTRY", file.string().c_str())) {
        *error = "cannot point the module at " + file.string();
        return false;
    }
    return true;
}

std::string module_log_path(const std::string& plugin_directory) {
    OsSystemTime now = os_local_time();
    char name[32];
    // March 2031 gives wom_log_203103.txt.
    std::snprintf(name, sizeof(name), "wom_log_%04u%02u.txt", unsigned{now.year},
                  unsigned{now.month});
    if (plugin_directory.empty()) {
        return name;
    }
    return plugin_directory.back() == '/' ? plugin_directory + name : plugin_directory + "/" + name;
}

std::string log_problem(const std::string& path) {
    std::error_code failed;
    if (std::filesystem::is_directory(path, failed)) {
        return "a directory is in its place";
    }
    // Noted before the probe, which creates a missing file itself.
    const bool existed = std::filesystem::exists(path, failed);
    bool writable = false;
    {
        // Append mode leaves an existing log's content alone, and the block closes the probe
        // before the file is removed.
        std::ofstream probe(path, std::ios::binary | std::ios::app);
        writable = static_cast<bool>(probe);
    }
    if (!existed && writable) {
        std::filesystem::remove(path, failed);
    }
    if (writable) {
        return {};
    }
    return existed ? "it cannot be written" : "it cannot be made in its folder";
}
