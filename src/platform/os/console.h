// The process's standard output as a person sees it.
#pragma once

bool os_stdout_is_terminal();
/* True when standard output is a terminal (not a pipe or a file), so progress drawn in place
   is seen rather than stored. */
int os_terminal_columns();
/* Columns of the terminal on standard output; 80 when it cannot be told. */
