// The short name init gives a disc made of a set of files, so run can tell whether it is given
// the same files in the same order.
#pragma once

#include <string>
#include <vector>

std::string disc_tag(const std::vector<std::string>& files);
/* Eight lower-case hexadecimal digits from the files' names (without their folders) in order:
   the same names in the same order make the same tag in the same build, whichever folders
   hold them. */

// "disc-<tag>": the key init gives the disc.
inline std::string disc_key_for(const std::vector<std::string>& files) {
    return "disc-" + disc_tag(files);
}
