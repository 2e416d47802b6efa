// Regular-expression matchers with one syntax in every tree: GoogleTest's own ones use POSIX
// expressions on Linux and a much smaller syntax (no brackets) on Windows.
#pragma once

#include <gmock/gmock.h>

#include <regex>
#include <string>

// The whole text matches the ECMAScript pattern.
MATCHER_P(FullyMatches, pattern,
          "matches the regular expression \"" + std::string(pattern) + "\"") {
    return std::regex_match(std::string(arg), std::regex(pattern));
}

// Some part of the text matches the ECMAScript pattern.
MATCHER_P(HasMatchFor, pattern,
          "contains a match for the regular expression \"" + std::string(pattern) + "\"") {
    return std::regex_search(std::string(arg), std::regex(pattern));
}
