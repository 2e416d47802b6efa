// The module's settings as wom-host needs them: the module writes what became of each upload
// only to its diagnostics log, so wom-host runs it with the log on.
#pragma once

#include <memory>
#include <string>

class LogOverlay;

// When the user's settings already switch the log on, nothing changes (null). Otherwise a
// private settings file with the same service address and the log on is written to a temporary
// directory and the module pointed at it for this process; it is removed with the result.
// False with a reason in *error when that cannot be done.
bool ensure_module_log(std::unique_ptr<LogOverlay>* overlay, std::string* error);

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
