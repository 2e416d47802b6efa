// How a benchmark turns a forked child into the program it runs.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

// Replaces this process with argv (the program first: a path, or a name looked up on PATH);
// exits 127 when it cannot.
[[noreturn]] inline void exec_argv(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}
