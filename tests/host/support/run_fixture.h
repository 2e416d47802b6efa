// wom-host run as a person runs it: the real module, the chromaprint plug-in in a plug-in
// folder of the test's own, and a wom-service on loopback, with what the service stored read
// back and compared with fingerprints made another way.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/support/host_test_support.h"
#include "store.h"
#include "support/bit_error_rate.h"
#include "support/mem_session.h"
#include "support/service_process.h"
#include "support/temp_dir.h"

// "<FINGERPRINT ...>text" of the first fingerprint in a TRACK_SUBMIT document, trimmed.
std::string fingerprint_text(const std::string& document);
// The TRACK_ORDINAL of the document's first fingerprint; 0 when it has none.
int track_ordinal(const std::string& document);
// The text's lines, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

class HostRunTest : public MemSession {
  protected:
    // Starts the service (with the switches) and makes the plug-in folder and the registry that
    // names the service; the log switch is left to wom-host.
    void SetUp() override;
    void StartService(const std::vector<std::string>& switches);

    std::string environment() const;

    // A WAV track of generated music; its PCM is kept for the plug-in's own fingerprint.
    std::string music_track(const std::string& name, uint32_t seed, double seconds);

    // The WAV file converted by ffmpeg with the arguments into name in the test's folder;
    // empty (and a test failure) when ffmpeg fails.
    std::string convert(const std::string& wav, const std::string& name,
                        const std::string& ffmpeg_arguments);

    // wom-host init over the files, with the chromaprint generator; must succeed.
    void init(const std::vector<std::string>& files);

    // wom-host run over the files; standard output and standard error apart.
    HostRun run_host(const std::vector<std::string>& files, const std::string& switches,
                     std::string* errors);

    std::vector<SubmissionRecord> stored() { return service_.submissions(); }
    // The stored fingerprint texts by track.
    std::map<int, std::string> stored_by_track();

    // What the plug-in itself makes of a track's PCM, called directly with the module's default
    // parameters and the end of the track marked.
    std::string plugin_fingerprint(const std::string& name);

    TempDir dir_{"wom-host-run"};
    ServiceProcess service_;
    std::string plugins_;
    std::string registry_;
    std::string state_;
    std::map<std::string, std::string> pcm_;
};
