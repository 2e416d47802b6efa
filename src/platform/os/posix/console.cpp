#include "platform/os/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

bool os_stderr_is_terminal() {
    return isatty(STDERR_FILENO) == 1;
}

int os_terminal_columns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}
