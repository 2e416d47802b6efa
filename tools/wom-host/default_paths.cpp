/*
 * Picks the default locations in two steps: an environment variable's text, else one of two
 * relative paths joined to the running program's folder. Both public functions go through the same
 * two helpers and differ only in the variable and the pair of paths they pass. Nothing is cached,
 * so a call reads the environment anew.
 */
#include "default_paths.h"

#include <cstdlib>
#include <filesystem>

#include "platform/os/executable.h"

namespace {

constexpr uint32_t kPathRoom = 4096;

std::string from_environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The installed layout first: an installed wom-host never reaches into a build tree, and in a
// build tree the installed path does not exist.
std::string beside_program(const char* installed, const char* built) {
    char program[kPathRoom];
    std::filesystem::path folder;
    if (os_executable_path(program, sizeof(program))) {
        folder = std::filesystem::path(program).parent_path();
    }
    // When the program's own path cannot be had, folder is empty and both candidates are relative
    // to the working directory.
    const std::filesystem::path first = (folder / installed).lexically_normal();
    const std::filesystem::path second = (folder / built).lexically_normal();
    std::error_code ignored;
    // An error while looking counts as not there.
    if (!std::filesystem::exists(first, ignored) && std::filesystem::exists(second, ignored)) {
        return second.string();
    }
    return first.string();
}

}  // namespace

std::string default_module_path() {
    std::string named = from_environment("WOM_MODULE");
    return !named.empty() ? named
                          : beside_program(WOM_HOST_INSTALLED_MODULE, WOM_HOST_BUILT_MODULE);
}

std::string default_plugin_directory() {
    std::string named = from_environment("WOM_PLUGINS");
    return !named.empty() ? named
                          : beside_program(WOM_HOST_INSTALLED_PLUGINS, WOM_HOST_BUILT_PLUGINS);
}
