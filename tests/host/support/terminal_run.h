// A command run with a pseudo-terminal as its standard output, as a person at a terminal runs
// it, for output that only shows there.
#pragma once

#include <string>
#include <vector>

struct TerminalRun {
    std::string output;  // everything written to the terminal, control characters and all
    int status = -1;     // the exit status, or -1 when it did not exit normally
};

// argv[0] is the program's path; environment holds extra "NAME=value" entries. With
// stdout_file, standard output goes to that file instead and only standard error is the
// terminal, as with "program > file" typed at one.
TerminalRun run_on_terminal(const std::vector<std::string>& argv,
                            const std::vector<std::string>& environment,
                            const std::string& stdout_file = {});
