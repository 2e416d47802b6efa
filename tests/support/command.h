// A shell command run to its end, for checking our output against an independent tool.
#pragma once

#include <string>

// What the command wrote to standard output; *status is its wait status (0 when it exited
// with 0), or -1 when it could not be started.
std::string run_command(const std::string& command, int* status);
