// What the library does when the system maps it into a process and unmaps it again. The
// system's own entry point (constructor and destructor functions on POSIX, DllMain on Windows)
// calls these and nothing else; thread attach and detach need nothing.
#pragma once

void library_process_attach();
/* Starts the memory layer, then the network layer. Their results are not looked at: a layer
   that did not start refuses its work later with its own code. */
void library_process_detach();
/* Stops the network layer, then the memory layer, unless an upload thread still runs (then the
   process is ending under it and both stay); their results are not looked at either. */
