/*
 * Builds a shell command for the fingerprint tool, picks the fingerprint out of its output, and
 * turns the raw form into numbers.
 */
#include "support/fpcalc.h"

#include <cstdlib>
#include <sstream>

#include "support/command.h"

FpcalcOutput run_fpcalc(const std::string& path, int32_t length_seconds, bool raw) {
    std::string command = std::string("'") + WOM_FPCALC_EXE + "' -length " +
                          std::to_string(length_seconds) + (raw ? " -raw" : "") + " '" + path +
                          "' 2>/dev/null";
    FpcalcOutput output;
    std::istringstream lines(run_command(command, &output.status));
    const std::string key = "FINGERPRINT=";
    for (std::string line; std::getline(lines, line);) {
        // A line shorter than the key simply compares unequal, and a later match overwrites an
        // earlier one.
        if (line.compare(0, key.size(), key) == 0) {
            output.fingerprint = line.substr(key.size());
        }
    }
    return output;
}

std::vector<uint32_t> parse_raw_fingerprint(const std::string& text) {
    std::vector<uint32_t> values;
    std::istringstream items(text);
    for (std::string item; std::getline(items, item, ',');) {
        char* end = nullptr;
        unsigned long value = std::strtoul(item.c_str(), &end, 10);
        // strtoul leaves end at the terminator for an empty item too, hence the separate test.
        // "7,8x,9" gives just 7.
        if (item.empty() || *end != '\0') {
            break;
        }
        values.push_back(static_cast<uint32_t>(value));
    }
    return values;
}
