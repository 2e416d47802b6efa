// The short name init gives a disc made of a set of files, so run can tell whether it is given
// the same files in the same order.
#pragma once

#include <string>
#include <vector>

std::string disc_tag(const std::vector<std::string>& files);
/* Eight lower-case hexadecimal digits from the files' names (without their folders) in order,
   the high half of their 64-bit FNV-1a hash, each name followed by a line feed: the same
   names in the same order make the same tag in every build, whichever folders hold them.
   (Older builds made the tag from std::hash; a state of theirs draws the warning that the
   files differ, and is used as it is.) */

// "disc-<tag>": the key init gives the disc.
inline std::string disc_key_for(const std::vector<std::string>& files) {
    return "disc-" + disc_tag(files);
}
