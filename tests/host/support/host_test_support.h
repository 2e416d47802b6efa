// Running wom-host and reading what it says.
#pragma once

#include <string>

#include "support/command.h"

struct HostRun {
    std::string output;
    int status = -1;  // the exit status, or -1 when it did not exit normally
};

// wom-host with the arguments (already quoted where needed), standard error folded into the
// output. Runs with a private registry so the user's settings never leak into a test.
inline HostRun run_wom_host(const std::string& arguments, const std::string& environment = {}) {
    HostRun run;
    int wait_status = 0;
    run.output =
        run_command(environment + " " + WOM_HOST_EXE + " " + arguments + " 2>&1", &wait_status);
    if (wait_status >= 0 && (wait_status & 0x7f) == 0) {
        run.status = (wait_status >> 8) & 0xff;
    }
    return run;
}
