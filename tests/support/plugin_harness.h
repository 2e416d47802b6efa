// The built chromaprint plug-in, loaded the way the manager loads a plug-in (the dynamic
// library seam, the query export, both tables checked), and driven through its tables only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/dynlib.h"
#include "zelt/plugin.h"

// Holds one load of the plug-in for its lifetime.
class LoadedPlugin {
  public:
    LoadedPlugin();
    /* Loads plugin_path(), finds the query export, takes both tables at the revisions the
       manager accepts and calls ModuleStart(0), which must report ready. A failed step is a
       test failure and leaves ok() false. */
    ~LoadedPlugin();
    /* Unloads the library, a failure to do so failing the test. */
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    bool ok() const { return siggen != nullptr && workorder != nullptr; }

    OsLibrary library = nullptr;
    ZeltModuleQueryInterfaceFn query = nullptr;
    SigGenInterface* siggen = nullptr;
    PluginWorkOrderInterface* workorder = nullptr;
};

std::string plugin_path();
/* The plug-in file's path, as the build made it. */

// What one generator did with a track.
struct GeneratorRun {
    bool created = false;
    // The result of the call that completed or failed the generator, or of the end-of-track
    // call; ZELT_PROCESS_MORE only when the generator was never told the track ended.
    int32_t result = ZELT_PROCESS_MORE;
    // Calls with audio made before that result (the end-of-track call not counted).
    int64_t audio_calls = 0;
    // Whether the end-of-track call was made.
    bool ended_track = false;
    // The fingerprint XML, empty when there is none.
    std::string xml;
};

GeneratorRun run_generator(const SigGenInterface& siggen, const char* parameters,
                           const std::string& pcm, const std::vector<int32_t>& pieces,
                           bool end_track = true);
/* Creates a generator (2 channels, 44,100 Hz, 16 bits) for parameters and feeds pcm in pieces
   whose sizes (above 0) cycle through pieces (an empty list: one call with all of it), stopping
   at the first result other than ZELT_PROCESS_MORE; when the audio runs out first the track is
   ended with an empty buffer if end_track is set. Each piece comes from its own heap block of
   exactly its size, so the sanitizer sees any read past it. A complete generator's data is
   read into xml; the generator is released at the end, a failed release failing the test.
   created is false, and nothing else is done, when the generator cannot be made. */

// CD-sector pieces, as a disc reader delivers them.
inline const std::vector<int32_t> kSectorPieces = {2352};

// The fingerprint element as the manager's XML library reads it.
struct FingerprintElement {
    bool parsed = false;
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;  // in document order
    uint32_t children = 0;
    std::string text;
    std::string attribute(const std::string& key) const;
    /* The first attribute of that name's value; "<absent>" without one. */
};
FingerprintElement parse_fingerprint(const std::string& xml);
/* The root element of xml as the XML library reads it; parsed is false (the rest empty) when
   it does not parse. Needs the memory layer started. */

// The raw fingerprint and algorithm the library decodes from a compressed base64 text;
// decoded is false when it refuses the text.
struct DecodedFingerprint {
    bool decoded = false;
    int32_t algorithm = -1;
    std::vector<uint32_t> raw;
};
DecodedFingerprint decode_fingerprint(const std::string& text);
/* text decoded by the library as base64 of a compressed fingerprint. */
