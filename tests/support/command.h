// Commands run to their end, for checking our output against an independent tool.
#pragma once

#include <string>

std::string run_command(const std::string& command, int* status);
/* A Linux shell command (the Linux shell from the Windows tree too, started through wine, so
   paths in the command must be Linux ones: native_path), run to its end. What it wrote to
   standard output (its standard error is left out); *status is its wait status (0 when it
   exited with 0, the exit code in the second byte), or -1 when it could not be started or, in
   the Windows tree, did not end within 120 s. */

std::string run_program(const std::string& path, const std::string& arguments, int* status);
/* A program of the tree's own system (a Windows one in the Windows tree) at path (a tree's
   path, with "/" or "\\"), as a fresh process, with the arguments (plain words, no quoting
   needed), run to its end. Its standard output; *status 0 when it exited with 0, -1 when it
   could not be started, otherwise the wait status on Linux but the exit code itself in the
   Windows tree. */
