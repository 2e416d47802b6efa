#include "support/scoped_env.h"

#include <stdlib.h>

namespace {

void set_variable(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // An empty value removes the variable there; the run-time has no separate call.
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
#endif
}

}  // namespace

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = getenv(name)) {
        old_ = old;
    }
    apply(value);
}

ScopedEnv::~ScopedEnv() {
    apply(old_);
}

void ScopedEnv::apply(const std::optional<std::string>& value) const {
    set_variable(name_, value);
}
