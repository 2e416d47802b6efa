// The process environment, for a host that points the module at its settings.
#pragma once

// Sets name to value for this process and the libraries it loads; false when it cannot.
bool os_set_environment(const char* name, const char* value);
