// Where wom-host finds the module and the plug-ins it is not told about: relative to its own
// file, where an installed tree keeps them (bin/ beside lib/<multiarch>/), else where the
// build tree does. Nothing of the machine it was built on is kept in the program.
#pragma once

#include <string>

std::string default_module_path();
/* $WOM_MODULE when set and not empty, else the installed tree's module beside wom-host when it
   exists, else the build tree's when that exists; the installed one's path when neither is
   there. A path found beside wom-host is made from its own file's folder, normalised. */

std::string default_plugin_directory();
/* $WOM_PLUGINS, else the installed tree's plug-in folder, else the build tree's, chosen as
   default_module_path chooses. */
