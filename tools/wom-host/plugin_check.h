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
    std::string failure() const;
    /* 'it failed the check "library loads" (...)': the last check in words, with its detail
       when it has one; empty when there is no check or every check passed. */
};

PluginReport check_plugin(const std::string& path, const std::string& parameters, double seconds);
/* Runs the checks on the library at path, stopping at the first that fails: the scan's (as
   probe_plugin), ModuleStart, then one generator and one work order made and fed seconds
   (above 0) of generated_audio until it completes, the end of the track given when it still
   wants more, and its fingerprint data read and parsed as XML. parameters is the request's
   parameter text (empty: none). The library is unloaded before it returns. */

PluginReport probe_plugin(const std::string& path);
/* Only the scan's checks, for the name and version a request must carry: the file is there,
   its name matches zelt*.so, it loads, exports the query function and answers the "siggen"
   and "workorder" tables at their revisions with every entry the manager calls (one check per
   entry), and names its generator and version. */

std::vector<int16_t> generated_audio(double seconds);
/* Music-like 16-bit stereo 44,100 Hz audio, interleaved: a few notes changing every half
   second, seconds (not negative) of it in whole frames. */
