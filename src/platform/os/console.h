// The process's standard error as a person sees it: where progress is drawn.
#pragma once

bool os_stderr_is_terminal();
/* True when standard error is a terminal (not a pipe or a file), so progress drawn in place
   is seen rather than stored. */
int os_terminal_columns();
/* Columns of the terminal on standard error; 80 when it cannot be told. */
