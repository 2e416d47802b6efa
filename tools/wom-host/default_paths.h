// Where wom-host finds the module and the plug-ins it is not told about: relative to its own
// file, where an installed tree keeps them (bin/ beside lib/<multiarch>/), else where the
// build tree does. Nothing of the machine it was built on is kept in the program.
#pragma once

#include <string>

// $WOM_MODULE, else the installed tree's module beside wom-host, else the build tree's; the
// installed one's path when neither is there.
std::string default_module_path();

// $WOM_PLUGINS, else the installed tree's plug-in folder, else the build tree's; the installed
// one's path when neither is there.
std::string default_plugin_directory();
