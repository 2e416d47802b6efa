// wom-host run as a person runs it: the real module, the chromaprint plug-in and a wom-service
// on loopback, with what the service stored compared with the plug-in's own fingerprints.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <vector>

#include "host/support/run_fixture.h"
#include "host/support/terminal_run.h"
#include "support/command.h"
#include "support/files.h"
#include "support/music.h"
#include "support/plugin_harness.h"
#include "support/plugin_paths.h"

namespace {

// Long enough for a fingerprint of a few hundred values, short enough for a sanitizer tree.
constexpr double kTrackSeconds = 12;

// The module's log of this month, as it names it.
std::string log_name() {
    std::time_t now = std::time(nullptr);
    char name[32];
    std::strftime(name, sizeof(name), "wom_log_%Y%m.txt", std::localtime(&now));
    return name;
}

class Run : public HostRunTest {
  protected:
    std::string music_track(const std::string& name, uint32_t seed) {
        return HostRunTest::music_track(name, seed, kTrackSeconds);
    }
};

TEST_F(Run, StoresOneSubmissionPerTrackWithThePluginsFingerprint) {
    const std::string first = music_track("01-first.wav", 11);
    const std::string second = music_track("02-second.wav", 12);
    // Not the module's form: read from FLAC and brought to 44,100 Hz stereo by wom-host.
    const std::string converted_wav = music_track("converted.wav", 13);
    const std::string converted_music = pcm_["converted.wav"];
    const std::string third = convert(converted_wav, "03-mono.flac", "-ar 22050 -ac 1 -c:a flac");
    // Lossy, in the module's form otherwise.
    const std::string vorbis_wav = music_track("vorbis.wav", 14);
    const std::string vorbis_music = pcm_["vorbis.wav"];
    const std::string fourth = convert(vorbis_wav, "04-vorbis.ogg", "-c:a libvorbis");
    ASSERT_FALSE(third.empty() || fourth.empty());
    init({first, second, third, fourth});

    std::string errors;
    HostRun ran = run_host({first, second, third, fourth}, "", &errors);
    ASSERT_EQ(ran.status, 0) << ran.output << errors;
    EXPECT_NE(ran.output.find("track 3  03-mono.flac  uploaded  [chromaprint woid_"),
              std::string::npos)
        << ran.output;

    std::vector<SubmissionRecord> records = stored();
    ASSERT_EQ(records.size(), 4u);
    std::map<int, std::string> by_track;
    for (const SubmissionRecord& record : records) {
        EXPECT_EQ(record.data_type, "TRACK_SUBMIT");
        // wom-host reports the ident the service received.
        EXPECT_NE(ran.output.find("  uploaded  [chromaprint " + record.submit_ident + "]\n"),
                  std::string::npos)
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
    std::vector<std::string> lines = lines_of(errors);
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
        "1 uploaded 1\n"
        "  chromaprint uploaded " +
        records[0].submit_ident +
        "\n"
        "2 unreadable 0\n"
        "3 unreadable 0\n"
        "4 uploaded 1\n"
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
    EXPECT_NE(offline.output.find("track 1  track.wav  no work requested (the host is offline)\n"),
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
    EXPECT_NE(again.output.find("track 1  track.wav  no work requested\n"), std::string::npos)
        << again.output;
    EXPECT_EQ(stored().size(), 1u);
}

TEST_F(Run, ProgressBarsOnATerminalOnlyAndNeverInTheReport) {
    const std::string track = music_track("bar.wav", 41);
    init({track});

    std::string errors;
    HostRun piped = run_host({track}, "", &errors);
    ASSERT_EQ(piped.status, 0) << piped.output << errors;
    for (const std::string* text : {&piped.output, &errors}) {
        EXPECT_EQ(text->find('\r'), std::string::npos) << *text;
        EXPECT_EQ(text->find('\033'), std::string::npos) << *text;
    }

    // Standard error on a terminal, the JSON report into a file: the bar is drawn, fills up when
    // the track is complete, and none of it reaches the report.
    init({track});  // the request again, for a second upload
    const std::string report = dir_.file("report.json");
    TerminalRun shown = run_on_terminal(
        {WOM_HOST_EXE, "run", state_, "--plugins", plugins_, "--json", track},
        {"ZELT_REGISTRY=" + registry_, std::string("WOM_MODULE=") + WOM_MODULE_LIBRARY}, report);
    EXPECT_EQ(shown.status, 0) << shown.output;
    EXPECT_NE(shown.output.find("\r\033[K"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("track 1 bar.wav"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("[##########"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("] 100%"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("] fed"), std::string::npos) << shown.output;
    EXPECT_EQ(shown.output.find("\"tracks\""), std::string::npos) << shown.output;
    int status = 0;
    run_command("python3 -c 'import json,sys; json.load(open(sys.argv[1]))' " + report, &status);
    EXPECT_EQ(status, 0) << read_file(report);
    EXPECT_EQ(stored().size(), 2u);
}

TEST_F(Run, NoServiceIsSaidWhileWaitingAndTheUploadIsNotDone) {
    const std::string track = music_track("lost.wav", 51);
    init({track});
    service_.stop();

    std::string errors;
    HostRun ran = run_host({track}, "--json --wait 1", &errors);
    EXPECT_EQ(ran.status, 1) << ran.output << errors;
    EXPECT_NE(ran.output.find("\"all_submitted\": false"), std::string::npos) << ran.output;
    EXPECT_EQ(ran.output.find("\"result\": \"uploaded\""), std::string::npos) << ran.output;
    // Said while it waits, not only in the report: which track, which attempt, the next wait.
    EXPECT_NE(errors.find("wom-host: track 1: no answer from the service (attempt 1); trying "
                          "again in 2 s"),
              std::string::npos)
        << errors;
}

// wom-host passes the user's service address on to the module in a settings file of its own;
// one as long as the module takes (259 characters) must get there whole, or the module would
// upload to its built-in address.
TEST_F(Run, AServiceAddressAsLongAsTheModuleTakesReachesTheModule) {
    constexpr size_t kLongestUrl = 259;
    const std::string base = service_.url() + "?padding=";
    const std::string url = base + std::string(kLongestUrl - base.size(), 'p');
    registry_ = dir_.write("registry.reg",
                           "[HKEY_CURRENT_USER\\Software\\Murlowick]\n"
                           "\"opaque_override_url\"=\"" +
                               url + "\"\n");
    const std::string track = music_track("long-address.wav", 41);
    init({track});
    std::string errors;
    // Sent to the built-in address instead, it would find no service within the wait.
    HostRun ran = run_host({track}, "--wait 5", &errors);
    EXPECT_EQ(ran.status, 0) << ran.output << errors;
    EXPECT_EQ(stored().size(), 1u);
}

TEST_F(Run, WarnsWhenTheFilesAreNotTheOnesTheDiscWasMadeFrom) {
    const std::string a = music_track("a.wav", 81);
    const std::string b = music_track("b.wav", 82);
    init({a, b});
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> warnings;  // what each warning line holds, in order
    };
    const Case cases[] = {
        {{b, a}, {"are not the ones the disc"}},
        {{a}, {"are not the ones the disc", "asks for track 2 but 1 file(s) are given"}},
        {{a, b}, {}},
    };
    for (const Case& c : cases) {
        std::string errors;
        // Offline: nothing is fed or served, so every case sees the same state.
        run_host(c.files, "--offline", &errors);
        const std::vector<std::string> lines = lines_of(errors);
        ASSERT_EQ(lines.size(), c.warnings.size()) << errors;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].rfind("wom-host: warning: ", 0), 0u) << lines[i];
            EXPECT_NE(lines[i].find(c.warnings[i]), std::string::npos) << lines[i];
        }
    }
}

TEST_F(Run, JsonStaysValidForFileNamesThatAreNotUtf8) {
    const std::string latin1 = music_track("caf\xe9 \"\\\t.wav", 91);
    init({latin1});
    std::string errors;
    HostRun ran = run_host({latin1}, "--json", &errors);
    EXPECT_EQ(ran.status, 0) << ran.output << errors;
    const std::string report = dir_.write("report.json", ran.output);
    int status = 0;
    const std::string read = run_command(
        "python3 -c 'import json,sys\n"
        "t = json.load(open(sys.argv[1], encoding=\"utf-8\"))[\"tracks\"][0]\n"
        "print(t[\"file\"].rsplit(\"/\", 1)[1].encode(\"unicode_escape\").decode())\n"
        "print(bytes.fromhex(t[\"file_hex\"]) == sys.argv[2].encode(\"utf-8\", "
        "\"surrogateescape\"))' " +
            report + " '" + latin1 + "'",
        &status);
    ASSERT_EQ(status, 0) << ran.output;
    EXPECT_EQ(read, "caf\\ufffd \"\\\\\\t.wav\nTrue\n") << ran.output;
}

TEST_F(Run, ALogTheModuleCannotWriteIsReportedAndTheRunGoesOn) {
    const std::string track = music_track("track.wav", 101);
    init({track});
    // A directory where the module's log of this month would be.
    std::filesystem::create_directories(plugins_ + "/" + log_name() + "/inside");

    std::string errors;
    HostRun ran = run_host({track}, "", &errors);
    // Reported, and what became of the upload is still known: it reached the service.
    EXPECT_EQ(ran.status, 0) << ran.output << errors;
    EXPECT_NE(errors.find("wom-host: the module could not write its log " + plugins_ + "/" +
                          log_name() + ": a directory is in its place\n"),
              std::string::npos)
        << errors;
    EXPECT_NE(ran.output.find("track 1  track.wav  uploaded"), std::string::npos) << ran.output;
    EXPECT_EQ(stored().size(), 1u);
}

TEST_F(Run, SlowASubmissionTheFullQueueRefusedIsReportedAtOnce) {
    // Every answer of the service takes seconds, so the first upload holds the worker while the
    // test plug-in completes a track at its first buffer: 24 wait in the queue, the rest are
    // refused.
    StartService({"--delay-ms", "3000"});
    std::filesystem::copy_file(test_plugin_path("good"), plugins_ + "/zelttest.so");
    const std::string pcm = make_music_seconds(0.2, 111);
    std::vector<std::string> files;
    std::string arguments =
        "init " + state_ + " --plugin " + plugins_ + "/zelttest.so --parameters complete_after=1";
    for (int i = 1; i <= 28; ++i) {
        std::string name = "t";  // built up in steps: GCC 12 warns wrongly on "t" + string
        name += std::to_string(i) + ".wav";
        files.push_back(dir_.write(name, wav_file(pcm)));
        arguments += " " + files.back();
    }
    HostRun made = run_wom_host(arguments, environment());
    ASSERT_EQ(made.status, 0) << made.output;

    std::string errors;
    HostRun ran = run_host(files, "--wait 0", &errors);
    EXPECT_EQ(ran.status, 1) << ran.output << errors;
    for (int track : {26, 27, 28}) {
        const std::string number = std::to_string(track);
        EXPECT_NE(errors.find("wom-host: track " + number +
                              ": not queued for upload: the module's upload queue was full\n"),
                  std::string::npos)
            << errors;
        EXPECT_NE(ran.output.find("track " + number + "  t" + number +
                                  ".wav  not queued for upload: the module's upload queue was "
                                  "full  [TestGen woid_"),
                  std::string::npos)
            << ran.output;
    }
    EXPECT_EQ(errors.find("wom-host: track 25: not queued"), std::string::npos) << errors;
    // Those the queue took never got an answer before the end.
    EXPECT_NE(ran.output.find("track 25  t25.wav  dropped at shut-down"), std::string::npos)
        << ran.output;
}

TEST_F(Run, SlowEveryOutcomeOfATrackIsSaidInItsLine) {
    struct Case {
        const char* name;
        std::vector<std::string> service;  // its switches; {"stopped"}: none is running
        double seconds;
        const char* switches;
        const char* says;  // how the track's line begins
        int status;
    };
    const Case cases[] = {
        {"uploaded", {}, 12, "", "uploaded  [chromaprint woid_", 0},
        {"refused",
         {"--answer-code", "SUBMIT=30001"},
         12,
         "",
         "refused by the service (code 30001)  [chromaprint woid_",
         1},
        {"dropped", {"stopped"}, 12, "--wait 0", "dropped at shut-down", 1},
        {"no answer",
         {"stopped"},
         12,
         "--wait 60",
         "no answer from the service after 3 attempts  [chromaprint woid_",
         1},
        {"too short", {}, 2, "", "not fingerprinted (no fingerprint was made of the 2.0 s fed)", 1},
        {"offline", {}, 12, "--offline", "no work requested (the host is offline)", 1},
    };
    uint32_t seed = 150;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.service == std::vector<std::string>{"stopped"}) {
            service_.stop();
        } else {
            StartService(c.service);
        }
        const std::string track = HostRunTest::music_track("track.wav", ++seed, c.seconds);
        init({track});
        std::string errors;
        HostRun text = run_host({track}, c.switches, &errors);
        EXPECT_EQ(text.status, c.status) << text.output << errors;
        const std::vector<std::string> lines = lines_of(text.output);
        ASSERT_EQ(lines.size(), 2u) << text.output;
        EXPECT_EQ(lines[0].rfind("track 1  track.wav  " + std::string(c.says), 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], "module log: " + plugins_ + "/" + log_name()) << text.output;
    }
    // The JSON gives the code and the whole answer too.
    StartService({"--answer-code", "SUBMIT=30001"});
    const std::string track = HostRunTest::music_track("track.wav", 170, 12);
    init({track});
    std::string errors;
    HostRun json = run_host({track}, "--json", &errors);
    EXPECT_NE(json.output.find("\"outcome\": \"refused\", \"detail\": \"refused by the "
                               "service (code 30001)\""),
              std::string::npos)
        << json.output;
    // The whole answer is there for a script.
    EXPECT_NE(json.output.find("\"service_code\": 30001, \"service_text\": \"<?xml"),
              std::string::npos)
        << json.output;
}

TEST(CheckPluginChromaprint, PassesEveryCheckAndShowsItsFingerprint) {
    HostRun run = run_wom_host(std::string("check-plugin ") + WOM_CHROMAPRINT_PLUGIN);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("FAIL"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("ok   generator name: chromaprint"), std::string::npos);
    EXPECT_NE(run.output.find("<FINGERPRINT ALGORITHM=\"1\""), std::string::npos) << run.output;
}

}  // namespace
