// Sets (or with nullopt removes) an environment variable for the scope; whatever was there
// before, value or absence, comes back afterwards.
#pragma once

#include <optional>
#include <string>

class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    /* Sets name to value, or removes it for nullopt. On Windows an empty value removes the
       variable too: the run-time has no empty one. */
    ~ScopedEnv();
    /* Puts back what was there: the old value, or no variable. */
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void apply(const std::optional<std::string>& value) const;
    /* Sets the variable to value, or removes it for nullopt. */

    std::string name_;
    std::optional<std::string> old_;
};
