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
/* Writes a state with one disc of the files, in order, and one request per track for the
   generator: the name and version given, else what the plug-in (default: the chromaprint
   plug-in in the default plug-in directory) names. kExitOk; kExitUsage when the name or the
   version is not given and the plug-in cannot be probed; kExitFailed when the state cannot be
   written. */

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
/* Feeds the files as the disc's tracks through the module, waits for the uploads at most
   wait_seconds, reports what became of each track on standard output and writes the state
   back. kExitOk when every track was uploaded; kExitUsage when the state cannot be read,
   holds no disc or not the one asked for; kExitFailed when the module's log cannot be set up,
   the module does not load or finds no usable plug-in, or a track was not uploaded; 130 when
   Ctrl-C stopped the feeding, whatever was uploaded. */

struct CheckOptions {
    std::string plugin;
    std::string parameters;
    double seconds = 30;
};
int run_check_plugin(const CheckOptions& options);
/* check_plugin's checks, one line each on standard output, then the fingerprint XML: kExitOk
   when every check passed, else kExitFailed. */
