// wom-host run as a person runs it: the real module, the chromaprint plug-in and a wom-service
// on loopback, with what the service stored compared with the plug-in's own fingerprints.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <map>
#include <vector>

#include "host/support/host_test_support.h"
#include "host/support/terminal_run.h"
#include "store.h"
#include "support/files.h"
#include "support/mem_session.h"
#include "support/music.h"
#include "support/plugin_harness.h"
#include "support/service_process.h"

namespace {

// Long enough for a fingerprint of a few hundred values, short enough for a sanitizer tree.
constexpr double kTrackSeconds = 12;

// "<FINGERPRINT ...>text" of the first fingerprint in a document, trimmed.
std::string fingerprint_text(const std::string& document) {
    size_t open = document.find("<FINGERPRINT ");
    size_t end = open == std::string::npos ? open : document.find('>', open);
    if (end == std::string::npos) {
        return {};
    }
    size_t close = document.find('<', end);
    std::string text = document.substr(end + 1, close - end - 1);
    const char* space = " \t\r\n";
    size_t first = text.find_first_not_of(space);
    size_t last = text.find_last_not_of(space);
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

int track_ordinal(const std::string& document) {
    const std::string key = "TRACK_ORDINAL=\"";
    size_t at = document.find(key);
    return at == std::string::npos ? 0 : std::atoi(document.c_str() + at + key.size());
}

// The share of differing bits over the common length: 0 for the same audio, near 0.5 for
// unrelated audio.
double bit_error_rate(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t n = std::min(a.size(), b.size());
    if (n == 0) {
        return 1;
    }
    size_t bits = 0;
    for (size_t i = 0; i < n; ++i) {
        bits += static_cast<size_t>(std::popcount(a[i] ^ b[i]));
    }
    return static_cast<double>(bits) / static_cast<double>(n * 32);
}

// The same music as 22,050 Hz mono: neighbouring frames and both sides averaged.
std::vector<int16_t> mono_half_rate(const std::string& pcm) {
    const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
    const size_t frames = pcm.size() / 4;
    std::vector<int16_t> mono;
    for (size_t i = 0; i + 1 < frames; i += 2) {
        int sum = samples[2 * i] + samples[2 * i + 1] + samples[2 * i + 2] + samples[2 * i + 3];
        mono.push_back(static_cast<int16_t>(sum / 4));
    }
    return mono;
}

// Interleaved samples into a file of the format libsndfile names.
bool write_sound(const std::string& path, const std::vector<int16_t>& samples, int rate,
                 int channels, int format) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        return false;
    }
    sf_count_t wrote =
        sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    return sf_close(file) == 0 && wrote == static_cast<sf_count_t>(samples.size());
}

class Run : public MemSession {
  protected:
    void SetUp() override {
        MemSession::SetUp();
        std::string error;
        ASSERT_TRUE(service_.start(dir_, {}, &error)) << error;
        // A plug-in directory of the test's own: the module writes its log there.
        plugins_ = dir_.file("plugins");
        std::filesystem::create_directories(plugins_);
        std::filesystem::copy_file(plugin_path(), plugins_ + "/zeltchromaprint.so");
        // The service's address only: wom-host must switch the module's log on by itself.
        registry_ = dir_.write("registry.reg",
                               "[HKEY_CURRENT_USER\\Software\\Murlowick]\n"
                               "\"opaque_override_url\"=\"" +
                                   service_.url() + "\"\n");
        state_ = dir_.file("state.xml");
    }

    std::string environment() const {
        return "ZELT_REGISTRY=" + registry_ + " WOM_MODULE=" + WOM_MODULE_LIBRARY;
    }

    // A WAV track of generated music; its PCM is kept for the plug-in's own fingerprint.
    std::string music_track(const std::string& name, uint32_t seed) {
        pcm_[name] = make_music_seconds(kTrackSeconds, seed);
        return dir_.write(name, wav_file(pcm_[name]));
    }

    void init(const std::vector<std::string>& files) {
        std::string arguments = "init " + state_ + " --plugin " + plugins_ + "/zeltchromaprint.so";
        for (const std::string& file : files) {
            arguments += " " + file;
        }
        HostRun made = run_wom_host(arguments, environment());
        ASSERT_EQ(made.status, 0) << made.output;
    }

    // wom-host run over the files; standard output and standard error apart.
    HostRun run_host(const std::vector<std::string>& files, const std::string& switches,
                     std::string* errors) {
        std::string arguments = "run " + state_ + " --plugins " + plugins_ + " " + switches;
        for (const std::string& file : files) {
            arguments += " " + file;
        }
        const std::string error_path = dir_.file("stderr.txt");
        HostRun result;
        int wait_status = 0;
        result.output =
            run_command(environment() + " " + WOM_HOST_EXE + " " + arguments + " 2>" + error_path,
                        &wait_status);
        if (wait_status >= 0 && (wait_status & 0x7f) == 0) {
            result.status = (wait_status >> 8) & 0xff;
        }
        *errors = read_file(error_path);
        return result;
    }

    std::vector<SubmissionRecord> stored() { return service_.submissions(); }

    // What the plug-in itself makes of a track's PCM, called directly with the module's default
    // parameters and the end of the track marked.
    std::string plugin_fingerprint(const std::string& name) {
        LoadedPlugin plugin;
        EXPECT_TRUE(plugin.ok());
        if (!plugin.ok()) {
            return {};
        }
        GeneratorRun generated = run_generator(*plugin.siggen, "", pcm_[name], {});
        return parse_fingerprint(generated.xml).text;
    }

    TempDir dir_{"wom-host-run"};
    ServiceProcess service_;
    std::string plugins_;
    std::string registry_;
    std::string state_;
    std::map<std::string, std::string> pcm_;
};

TEST_F(Run, StoresOneSubmissionPerTrackWithThePluginsFingerprint) {
    const std::string first = music_track("01-first.wav", 11);
    const std::string second = music_track("02-second.wav", 12);
    // Not the module's form: read from FLAC and brought to 44,100 Hz stereo by wom-host.
    const std::string converted_music = make_music_seconds(kTrackSeconds, 13);
    const std::string third = dir_.file("03-mono.flac");
    ASSERT_TRUE(write_sound(third, mono_half_rate(converted_music), 22050, 1,
                            SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    // Lossy, in the module's form otherwise.
    const std::string vorbis_music = make_music_seconds(kTrackSeconds, 14);
    const std::string fourth = dir_.file("04-vorbis.ogg");
    const auto* vorbis_samples = reinterpret_cast<const int16_t*>(vorbis_music.data());
    ASSERT_TRUE(write_sound(
        fourth, std::vector<int16_t>(vorbis_samples, vorbis_samples + vorbis_music.size() / 2),
        44100, 2, SF_FORMAT_OGG | SF_FORMAT_VORBIS));
    init({first, second, third, fourth});

    std::string errors;
    HostRun ran = run_host({first, second, third, fourth}, "", &errors);
    ASSERT_EQ(ran.status, 0) << ran.output << errors;
    EXPECT_NE(ran.output.find("track 3  03-mono.flac  fed"), std::string::npos) << ran.output;

    std::vector<SubmissionRecord> records = stored();
    ASSERT_EQ(records.size(), 4u);
    std::map<int, std::string> by_track;
    for (const SubmissionRecord& record : records) {
        EXPECT_EQ(record.data_type, "TRACK_SUBMIT");
        // wom-host reports the ident the service received.
        EXPECT_NE(ran.output.find(record.submit_ident + "  uploaded"), std::string::npos)
            << record.submit_ident << "\n"
            << ran.output;
        by_track[track_ordinal(record.payload)] = fingerprint_text(record.payload);
    }
    ASSERT_EQ(by_track.size(), 4u);
    EXPECT_EQ(by_track[1], plugin_fingerprint("01-first.wav"));
    EXPECT_EQ(by_track[2], plugin_fingerprint("02-second.wav"));
    EXPECT_NE(by_track[1], by_track[2]);

    // The converted and the lossy track need not match bit for bit, but a wrong rate, channel
    // count or decoding would leave nothing in common with the music they came from.
    DecodedFingerprint other = decode_fingerprint(by_track[1]);
    ASSERT_TRUE(other.decoded);
    const struct {
        int track;
        const std::string* music;
    } near_cases[] = {{3, &converted_music}, {4, &vorbis_music}};
    for (const auto& near : near_cases) {
        SCOPED_TRACE("track " + std::to_string(near.track));
        pcm_["original"] = *near.music;
        DecodedFingerprint stored_raw = decode_fingerprint(by_track[near.track]);
        DecodedFingerprint original = decode_fingerprint(plugin_fingerprint("original"));
        ASSERT_TRUE(stored_raw.decoded && original.decoded);
        EXPECT_LT(bit_error_rate(stored_raw.raw, original.raw), 0.15);
        EXPECT_GT(bit_error_rate(stored_raw.raw, other.raw), 0.3);
    }
}

TEST_F(Run, UnreadableFilesAreNamedOnceAndTheOthersStillGoUp) {
    const std::string good = music_track("good.wav", 21);
    const std::string missing = dir_.file("missing.wav");
    const std::string garbage = dir_.write("garbage.ogg", "this is no audio at all\n");
    const std::string last = music_track("last.wav", 22);
    init({good, missing, garbage, last});

    std::string errors;
    HostRun ran = run_host({good, missing, garbage, last}, "--json", &errors);
    EXPECT_EQ(ran.status, 1) << ran.output << errors;
    // One line per unreadable file, naming it.
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = errors.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(errors.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), 2u) << errors;
    EXPECT_EQ(lines[0].rfind("wom-host: " + missing + ": ", 0), 0u) << errors;
    EXPECT_EQ(lines[1].rfind("wom-host: " + garbage + ": ", 0), 0u) << errors;

    // The JSON read by an independent parser: one line per track and submission.
    const std::string json = dir_.write("report.json", ran.output);
    int status = 0;
    std::string summary = run_command(
        "python3 -c 'import json,sys\n"
        "r = json.load(open(sys.argv[1]))\n"
        "print(\"all\", r[\"all_submitted\"])\n"
        "for t in r[\"tracks\"]:\n"
        "  print(t[\"track\"], t[\"outcome\"], len(t[\"submissions\"]))\n"
        "  for s in t[\"submissions\"]: print(\" \", s[\"generator\"], s[\"result\"], "
        "s[\"submit_ident\"])\n' " +
            json,
        &status);
    ASSERT_EQ(status, 0) << ran.output;
    std::vector<SubmissionRecord> records = stored();
    ASSERT_EQ(records.size(), 2u);
    const std::string expected =
        "all False\n"
        "1 fed 1\n"
        "  chromaprint uploaded " +
        records[0].submit_ident +
        "\n"
        "2 unreadable 0\n"
        "3 unreadable 0\n"
        "4 fed 1\n"
        "  chromaprint uploaded " +
        records[1].submit_ident + "\n";
    EXPECT_EQ(summary, expected);
    EXPECT_EQ(track_ordinal(records[0].payload), 1);
    EXPECT_EQ(track_ordinal(records[1].payload), 4);
    EXPECT_EQ(fingerprint_text(records[1].payload), plugin_fingerprint("last.wav"));
}

TEST_F(Run, OfflineUploadsNothingAndKeepsTheRequestsForLater) {
    const std::string track = music_track("track.wav", 31);
    init({track});

    std::string errors;
    HostRun offline = run_host({track}, "--offline", &errors);
    EXPECT_EQ(offline.status, 1) << offline.output << errors;
    EXPECT_NE(offline.output.find("track 1  track.wav  no work (the host is offline)"),
              std::string::npos)
        << offline.output;
    EXPECT_TRUE(stored().empty());

    // The switch was for that run only, and the request is still there to be served.
    HostRun online = run_host({track}, "", &errors);
    EXPECT_EQ(online.status, 0) << online.output << errors;
    std::vector<SubmissionRecord> records = stored();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(fingerprint_text(records[0].payload), plugin_fingerprint("track.wav"));

    // Served now: a third run has nothing to do and says so.
    HostRun again = run_host({track}, "", &errors);
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.output.find("no work (nothing requested for this track)"), std::string::npos)
        << again.output;
    EXPECT_EQ(stored().size(), 1u);
}

TEST_F(Run, ProgressBarsOnATerminalAndNoneOnAPipe) {
    const std::string track = music_track("bar.wav", 41);
    init({track});

    std::string errors;
    HostRun piped = run_host({track}, "", &errors);
    ASSERT_EQ(piped.status, 0) << piped.output << errors;
    EXPECT_EQ(piped.output.find('\r'), std::string::npos) << piped.output;
    EXPECT_EQ(piped.output.find('\033'), std::string::npos) << piped.output;

    init({track});  // the request again, for a second upload
    TerminalRun shown = run_on_terminal(
        {WOM_HOST_EXE, "run", state_, "--plugins", plugins_, track},
        {"ZELT_REGISTRY=" + registry_, std::string("WOM_MODULE=") + WOM_MODULE_LIBRARY});
    EXPECT_EQ(shown.status, 0) << shown.output;
    EXPECT_NE(shown.output.find("\r\033[K"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("track 1 bar.wav"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("] fed"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("###"), std::string::npos) << shown.output;
    EXPECT_EQ(stored().size(), 2u);
}

TEST_F(Run, NoServiceEndsAfterTheBoundedWaitWithTheUploadNotDone) {
    const std::string track = music_track("lost.wav", 51);
    init({track});
    service_.stop();

    std::string errors;
    HostRun ran = run_host({track}, "--json --wait 1", &errors);
    EXPECT_EQ(ran.status, 1) << ran.output << errors;
    EXPECT_NE(ran.output.find("\"all_submitted\": false"), std::string::npos) << ran.output;
    EXPECT_EQ(ran.output.find("\"result\": \"uploaded\""), std::string::npos) << ran.output;
    EXPECT_NE(ran.output.find("No answer for track submit"), std::string::npos) << ran.output;
}

TEST(CheckPluginChromaprint, PassesEveryCheckAndShowsItsFingerprint) {
    HostRun run = run_wom_host(std::string("check-plugin ") + WOM_CHROMAPRINT_PLUGIN);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("FAIL"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("ok   generator name: chromaprint"), std::string::npos);
    EXPECT_NE(run.output.find("<FINGERPRINT ALGORITHM=\"1\""), std::string::npos) << run.output;
}

}  // namespace
