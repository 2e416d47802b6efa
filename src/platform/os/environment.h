// The process environment, for a host that points the module at its settings.
#pragma once

bool os_set_environment(const char* name, const char* value);
/* Sets name to value for this process and the libraries it loads; false when it cannot. */
