// The built chromaprint plug-in, loaded the way the manager loads a plug-in (the dynamic
// library seam, the query export, both tables checked), and driven through its tables only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/dynlib.h"
#include "zelt/plugin.h"

// Holds one load of the plug-in for its lifetime. A failed step is a test failure and leaves
// ok() false.
class LoadedPlugin {
  public:
    LoadedPlugin();
    ~LoadedPlugin();
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    bool ok() const { return siggen != nullptr && workorder != nullptr; }

    OsLibrary library = nullptr;
    ZeltModuleQueryInterfaceFn query = nullptr;
    SigGenInterface* siggen = nullptr;
    PluginWorkOrderInterface* workorder = nullptr;
};

// The plug-in file's path, as the build made it.
std::string plugin_path();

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

// Creates a generator for parameters and feeds pcm in pieces whose sizes cycle through
// pieces (an empty list: one call with all of it), stopping at the first result other than
// ZELT_PROCESS_MORE; when the audio runs out first the track is ended with an empty buffer
// if end_track is set. Each piece comes from its own heap block of exactly its size, so the
// sanitizer sees any read past it.
GeneratorRun run_generator(const SigGenInterface& siggen, const char* parameters,
                           const std::string& pcm, const std::vector<int32_t>& pieces,
                           bool end_track = true);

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
};
// Needs the memory layer started.
FingerprintElement parse_fingerprint(const std::string& xml);

// The raw fingerprint and algorithm the library decodes from a compressed base64 text;
// decoded is false when it refuses the text.
struct DecodedFingerprint {
    bool decoded = false;
    int32_t algorithm = -1;
    std::vector<uint32_t> raw;
};
DecodedFingerprint decode_fingerprint(const std::string& text);
