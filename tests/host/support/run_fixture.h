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

std::string fingerprint_text(const std::string& document);
/* The text after "<FINGERPRINT ...>" of the first fingerprint in a TRACK_SUBMIT document, up
   to the next tag, trimmed of white space; empty when there is none. */
int track_ordinal(const std::string& document);
/* The first TRACK_ORDINAL in the document; 0 when it has none. */
std::vector<std::string> lines_of(const std::string& text);
/* The text's lines, without their line feeds; a final line feed adds no empty line. */

class HostRunTest : public MemSession {
  protected:
    void SetUp() override;
    /* Starts the service and makes the plug-in folder (the chromaprint plug-in copied in) and
       the registry that names the service; the log switch is left to wom-host. */
    void StartService(const std::vector<std::string>& switches);
    /* Stops a service already running and starts one with the switches, rewriting the
       registry with its address; fails the test (fatally) when it does not come up. */

    std::string environment() const;
    /* "ZELT_REGISTRY=... WOM_MODULE=...": the registry and the built module, for a command
       line. */

    std::string music_track(const std::string& name, uint32_t seed, double seconds);
    /* A WAV track of generated music written as name in the test's folder: its path. Its PCM
       is kept by name for the plug-in's own fingerprint. */

    std::string convert(const std::string& wav, const std::string& name,
                        const std::string& ffmpeg_arguments);
    /* The WAV file converted by ffmpeg with the arguments into name in the test's folder: its
       path; empty (and a test failure) when ffmpeg fails. */

    void init(const std::vector<std::string>& files);
    /* wom-host init over the files, with the chromaprint generator; a failure fails the test
       (fatally). */

    HostRun run_host(const std::vector<std::string>& files, const std::string& switches,
                     std::string* errors);
    /* wom-host run over the files with the switches: standard output and exit status, and
       standard error apart in *errors. */

    std::vector<SubmissionRecord> stored() { return service_.submissions(); }
    std::map<int, std::string> stored_by_track();
    /* The stored fingerprint texts by track, a later one for a track replacing an earlier. */

    std::string plugin_fingerprint(const std::string& name);
    /* What the plug-in itself makes of the PCM kept for name, called directly with the
       module's default parameters and the end of the track marked; empty (with a test failure
       when the plug-in does not load) when it makes none. */

    TempDir dir_{"wom-host-run"};
    ServiceProcess service_;
    std::string plugins_;
    std::string registry_;
    std::string state_;
    std::map<std::string, std::string> pcm_;
};
