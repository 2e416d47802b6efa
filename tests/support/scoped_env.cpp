#include "support/scoped_env.h"

#include <stdlib.h>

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
    if (value) {
        setenv(name_.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}
