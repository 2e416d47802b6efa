// Sets (or with nullopt removes) an environment variable for the scope; whatever was there
// before, value or absence, comes back afterwards.
#pragma once

#include <optional>
#include <string>

class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void apply(const std::optional<std::string>& value) const;

    std::string name_;
    std::optional<std::string> old_;
};
