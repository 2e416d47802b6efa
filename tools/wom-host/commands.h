// wom-host's commands; each returns the process's exit status.
#pragma once

#include <string>
#include <vector>

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // something the command was to do was not done
inline constexpr int kExitUsage = 2;   // the command line or a named file is unusable

struct InitOptions {
    std::string state;
    std::vector<std::string> files;
    std::string plugin;  // the generator's library, for its name and version
    std::string generator;
    std::string generator_version;
    std::string parameters;
};
int run_init(const InitOptions& options);

struct RunOptions {
    std::string state;
    std::string plugins;
    std::vector<std::string> files;
    std::string module;
    std::string disc;  // key; the state's first disc when empty
    bool json = false;
    bool offline = false;  // the host's stay-offline switch, for this run only
    double wait_seconds = 120;
};
int run_tracks(const RunOptions& options);

struct CheckOptions {
    std::string plugin;
    std::string parameters;
    double seconds = 30;
};
int run_check_plugin(const CheckOptions& options);
