// A signature-generator plug-in checked the way the manager takes it: each check of the scan
// and of the open for a work order, then one generator fed with generated audio.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PluginCheck {
    std::string name;  // what was checked
    bool passed = false;
    std::string detail;  // what was found, for a failed check or a value worth showing
};

struct PluginReport {
    std::vector<PluginCheck> checks;  // in order; the first failed one is the last
    std::string generator_name;
    std::string generator_version;
    std::string fingerprint_xml;  // empty unless every check passed
    bool passed() const { return !checks.empty() && checks.back().passed; }
    // 'it failed the check "library loads" (...)': the failed check in words; empty when
    // every check passed.
    std::string failure() const;
};

// Runs the checks on the library at path, feeding seconds of generated audio; parameters is
// the request's parameter text (may be empty).
PluginReport check_plugin(const std::string& path, const std::string& parameters, double seconds);

// Only the scan's checks, for the name and version a request must carry.
PluginReport probe_plugin(const std::string& path);

// Music-like 16-bit stereo 44,100 Hz audio: a few notes changing every half second.
std::vector<int16_t> generated_audio(double seconds);
