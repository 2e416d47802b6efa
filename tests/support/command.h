// Commands run to their end, for checking our output against an independent tool.
#pragma once

#include <string>

// A Linux shell command (the Linux shell from the Windows tree too, started through wine, so
// paths in the command must be Linux ones: native_path). What it wrote to standard output;
// *status is its wait status (0 when it exited with 0), or -1 when it could not be started.
std::string run_command(const std::string& command, int* status);

// A program of the tree's own system (a Windows one in the Windows tree) at path (a tree's path,
// with "/" or "\\"), as a fresh process, with the arguments (plain words, no quoting needed); its
// standard output and *status as above.
std::string run_program(const std::string& path, const std::string& arguments, int* status);
