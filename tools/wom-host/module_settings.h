// The module's settings as wom-host needs them: the module runs with its diagnostics log on, so
// the user has the module's own account of every run to look at, and wom-host says where.
#pragma once

#include <memory>
#include <string>

class LogOverlay;

// When the user's settings already switch the log on, nothing changes (null). Otherwise a
// private settings file with the same service address and the log on is written to a temporary
// directory and the module pointed at it for this process; it is removed with the result.
// False with a reason in *error when that cannot be done.
bool ensure_module_log(std::unique_ptr<LogOverlay>* overlay, std::string* error);

// Where the module writes its log for a plug-in directory this month.
std::string module_log_path(const std::string& plugin_directory);

// Why the module cannot write its log at path ("a directory is in its place", ...); empty when
// it can. Leaves nothing behind.
std::string log_problem(const std::string& path);

class LogOverlay {
  public:
    explicit LogOverlay(std::string directory) : directory_(std::move(directory)) {}
    ~LogOverlay();
    LogOverlay(const LogOverlay&) = delete;
    LogOverlay& operator=(const LogOverlay&) = delete;
    const std::string& directory() const { return directory_; }

  private:
    std::string directory_;
};
