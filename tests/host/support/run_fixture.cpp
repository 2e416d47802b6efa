/*
 * Drives wom-host as a command against a wom-service process and collects both sides of a
 * comparison. StartService() writes the service's address into registry_, which environment() then
 * puts on each wom-host command line, so the service has to start first. init() and run_host()
 * name the same state_ path and the plug-in copied by SetUp(). music_track() keeps the PCM it
 * writes, so plugin_fingerprint() can fingerprint the same samples that stored_by_track() reports
 * on.
 */
#include "host/support/run_fixture.h"

#include <algorithm>
#include <filesystem>

#include "support/command.h"
#include "support/files.h"
#include "support/music.h"
#include "support/plugin_harness.h"

std::string fingerprint_text(const std::string& document) {
    size_t open = document.find("<FINGERPRINT ");
    // A missing tag passes npos on to end, so the one test below covers both no tag and an
    // unclosed one.
    size_t end = open == std::string::npos ? open : document.find('>', open);
    if (end == std::string::npos) {
        return {};
    }
    size_t close = document.find('<', end);
    // With no later '<', close is npos and the oversized count makes substr take everything to the
    // end.
    std::string text = document.substr(end + 1, close - end - 1);
    const char* space = " \t\r\n";
    size_t first = text.find_first_not_of(space);
    size_t last = text.find_last_not_of(space);
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

int track_ordinal(const std::string& document) {
    const std::string key = "TRACK_ORDINAL=\"";
    size_t at = document.find(key);
    // atoi stops at the closing quote: TRACK_ORDINAL="12" gives 12.
    return at == std::string::npos ? 0 : std::atoi(document.c_str() + at + key.size());
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    // An empty line in the middle is kept: "a\n\nb\n" gives "a", "" and "b", then start reaches 5,
    // the size, and the loop ends.
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

void HostRunTest::SetUp() {
    MemSession::SetUp();
    StartService({});
    // A plug-in directory of the test's own: the module writes its log there.
    plugins_ = dir_.file("plugins");
    std::filesystem::create_directories(plugins_);
    std::filesystem::copy_file(plugin_path(), plugins_ + "/zeltchromaprint.so");
    state_ = dir_.file("state.xml");
}

void HostRunTest::StartService(const std::vector<std::string>& switches) {
    if (service_.running()) {
        service_.stop();
    }
    std::string error;
    ASSERT_TRUE(service_.start(dir_, switches, &error)) << error;
    // The service's address only: wom-host must switch the module's log on by itself.
    registry_ = dir_.write("registry.reg",
                           "[HKEY_CURRENT_USER\\Software\\Murlowick]\n"
                           "\"opaque_override_url\"=\"" +
                               service_.url() + "\"\n");
}

std::string HostRunTest::environment() const {
    return "ZELT_REGISTRY=" + registry_ + " WOM_MODULE=" + WOM_MODULE_LIBRARY;
}

std::string HostRunTest::music_track(const std::string& name, uint32_t seed, double seconds) {
    // Keyed by the bare name, not the returned path; plugin_fingerprint() must be given the same
    // name.
    pcm_[name] = make_music_seconds(seconds, seed);
    return dir_.write(name, wav_file(pcm_[name]));
}

std::string HostRunTest::convert(const std::string& wav, const std::string& name,
                                 const std::string& ffmpeg_arguments) {
    const std::string out = dir_.file(name);
    int status = 0;
    // The paths stand in single quotes, so they must not contain one. Standard error is folded in
    // so that a failure can show what ffmpeg said.
    const std::string said = run_command(
        "ffmpeg -nostdin -v error -y -i '" + wav + "' " + ffmpeg_arguments + " '" + out + "' 2>&1",
        &status);
    EXPECT_EQ(status, 0) << name << ": " << said;
    return status == 0 ? out : std::string();
}

void HostRunTest::init(const std::vector<std::string>& files) {
    std::string arguments = "init " + state_ + " --plugin " + plugins_ + "/zeltchromaprint.so";
    for (const std::string& file : files) {
        arguments += " '" + file + "'";
    }
    HostRun made = run_wom_host(arguments, environment());
    ASSERT_EQ(made.status, 0) << made.output;
}

HostRun HostRunTest::run_host(const std::vector<std::string>& files, const std::string& switches,
                              std::string* errors) {
    std::string arguments = "run " + state_ + " --plugins " + plugins_ + " " + switches;
    for (const std::string& file : files) {
        arguments += " '" + file + "'";
    }
    // Standard error goes through a file to keep it out of result.output; each run overwrites the
    // last one's.
    const std::string error_path = dir_.file("stderr.txt");
    HostRun result;
    int wait_status = 0;
    result.output = run_command(
        environment() + " " + WOM_HOST_EXE + " " + arguments + " 2>" + error_path, &wait_status);
    // The low seven bits of a wait status are zero after a normal exit, and the code is in the
    // next byte: 0x0300 gives 3, while death by signal 9 leaves status at -1.
    if (wait_status >= 0 && (wait_status & 0x7f) == 0) {
        result.status = (wait_status >> 8) & 0xff;
    }
    *errors = read_file(error_path);
    return result;
}

std::map<int, std::string> HostRunTest::stored_by_track() {
    std::map<int, std::string> by_track;
    for (const SubmissionRecord& record : stored()) {
        // A document without an ordinal is filed under track 0.
        by_track[track_ordinal(record.payload)] = fingerprint_text(record.payload);
    }
    return by_track;
}

std::string HostRunTest::plugin_fingerprint(const std::string& name) {
    LoadedPlugin plugin;
    EXPECT_TRUE(plugin.ok());
    // EXPECT_TRUE records the failure but carries on, so this return keeps siggen from being used.
    if (!plugin.ok()) {
        return {};
    }
    GeneratorRun generated = run_generator(*plugin.siggen, "", pcm_[name], {});
    return parse_fingerprint(generated.xml).text;
}
