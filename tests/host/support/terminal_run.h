// A command run with a pseudo-terminal as its standard output, as a person at a terminal runs
// it, for output that only shows there.
#pragma once

#include <string>
#include <vector>

struct TerminalRun {
    std::string output;  // everything written to the terminal, control characters and all
    int status = -1;     // the exit status, or -1 when it did not exit normally
};

TerminalRun run_on_terminal(const std::vector<std::string>& argv,
                            const std::vector<std::string>& environment,
                            const std::string& stdout_file = {});
/* Runs argv on a new pseudo-terminal of 100 columns and 24 rows until it closes its side:
   argv[0] is the program's path; environment holds extra "NAME=value" entries. With
   stdout_file, standard output goes to that file instead (made or emptied) and only standard
   error is the terminal, as with "program > file" typed at one. Status 126 when that file
   cannot be opened, 127 when the program cannot be run, -1 when no terminal could be had. */
