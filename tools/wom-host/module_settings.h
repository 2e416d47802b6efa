// The module's settings as wom-host needs them: the module runs with its diagnostics log on, so
// the user has the module's own account of every run to look at, and wom-host says where.
#pragma once

#include <memory>
#include <string>

class LogOverlay;

bool ensure_module_log(std::unique_ptr<LogOverlay>* overlay, std::string* error);
/* When the user's settings already switch the log on, nothing changes: true, *overlay
   untouched. Otherwise a private settings file with the user's service address (when one is
   set) and the log on is written to a new temporary directory, and $ZELT_REGISTRY points the
   module at it for this process: true with *overlay holding the directory, which is removed
   when it is dropped. False with a one-line reason in *error when that cannot be done;
   *overlay may then hold the directory already, removed the same way. */

std::string module_log_path(const std::string& plugin_directory);
/* Where the module writes its log for a plug-in directory this month, by the local date:
   "DIR/wom_log_YYYYMM.txt", the bare name for an empty directory. */

std::string log_problem(const std::string& path);
/* Why the module cannot write its log at path: "a directory is in its place", "it cannot be
   written", "it cannot be made in its folder"; empty when it can. A file made to find out is
   removed again. */

class LogOverlay {
  public:
    explicit LogOverlay(std::string directory) : directory_(std::move(directory)) {}
    ~LogOverlay();
    /* Removes the directory and everything in it; a failure is ignored. */
    LogOverlay(const LogOverlay&) = delete;
    LogOverlay& operator=(const LogOverlay&) = delete;
    const std::string& directory() const { return directory_; }

  private:
    std::string directory_;
};
