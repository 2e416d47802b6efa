// Seconds of audio fingerprinted per CPU second: the chromaprint plug-in fed the decoded PCM of
// a generated 3-minute track, against fpcalc reading the same track from a WAV file. Both
// fingerprint all 180 s (the plug-in with "length=180", fpcalc with -length 180).
//
// fpcalc's start-up (loading, probing the file, opening the decoder) is left out by timing it
// twice on the same file, with -length 180 and with -length 5, and taking the difference as
// the CPU time of 175 s of audio. Its CPU time is the child's user plus system time, as the
// shell's time keyword reports it (1 ms resolution); the plug-in's is this process's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "platform/os/dynlib.h"
#include "support/music.h"
#include "zelt/plugin.h"

namespace {

constexpr int kTrackSeconds = 180;
constexpr int kShortSeconds = 5;
constexpr int kSectorBytes = 2352;

const std::string& track_pcm() {
    static const std::string pcm = make_music(int64_t{kTrackSeconds} * kMusicRate, 3);
    return pcm;
}

// The WAV file fpcalc reads, written once and removed at exit.
class TrackFile {
  public:
    TrackFile() {
        std::error_code error;
        path_ =
            (std::filesystem::temp_directory_path(error) / "wom-chromaprint-bench.wav").string();
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        const std::string wav = wav_file(track_pcm());
        out.write(wav.data(), static_cast<std::streamsize>(wav.size()));
        ok_ = static_cast<bool>(out);
    }
    ~TrackFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    const std::string& path() const { return path_; }
    bool ok() const { return ok_; }

  private:
    std::string path_;
    bool ok_ = false;
};

const TrackFile& track_file() {
    static const TrackFile file;
    return file;
}

void BM_Plugin(benchmark::State& state) {
    const std::string path = WOM_CHROMAPRINT_PLUGIN;
    OsLibrary library = os_library_load(std::u16string(path.begin(), path.end()).c_str());
    auto query = reinterpret_cast<ZeltModuleQueryInterfaceFn>(
        os_library_symbol(library, ZELT_QUERY_INTERFACE_EXPORT));
    const SigGenInterface* siggen =
        query == nullptr ? nullptr : reinterpret_cast<SigGenInterface*>(query("siggen"));
    if (siggen == nullptr) {
        state.SkipWithError("the plug-in does not load");
        os_library_unload(library);
        return;
    }
    const std::string& pcm = track_pcm();
    for (auto _ : state) {
        SigGenHandle generator = nullptr;
        if (siggen->CreateGenerator(2, 44100, 16, "length=180", &generator, 0) != 0) {
            state.SkipWithError("no generator");
            break;
        }
        int32_t result = ZELT_PROCESS_MORE;
        for (size_t offset = 0; offset < pcm.size() && result == ZELT_PROCESS_MORE;
             offset += kSectorBytes) {
            const size_t size = std::min<size_t>(kSectorBytes, pcm.size() - offset);
            result =
                siggen->ProcessAudio(generator, pcm.data() + offset, static_cast<int32_t>(size), 0);
        }
        if (result == ZELT_PROCESS_MORE) {
            result = siggen->ProcessAudio(generator, nullptr, 0, 0);
        }
        uint32_t size = 0;
        if (result != ZELT_PROCESS_COMPLETE || siggen->DataSize(generator, &size, 0) != 0) {
            state.SkipWithError("no fingerprint");
        }
        std::string xml(size, '\0');
        (void)siggen->CopyData(generator, xml.data(), size, 0);  // the size was just asked
        benchmark::DoNotOptimize(xml.data());
        (void)siggen->ReleaseGenerator(&generator, 0);  // nothing to report for a bench
    }
    os_library_unload(library);
    state.counters["audio_seconds"] = kTrackSeconds;
}

// The CPU seconds one fpcalc run takes, or a negative value when it fails.
double fpcalc_cpu_seconds(int length_seconds) {
    const std::string command = "bash -c 'TIMEFORMAT=\"%3U %3S\"; { time \"" WOM_FPCALC_EXE
                                "\" -raw -length " +
                                std::to_string(length_seconds) + " \"" + track_file().path() +
                                "\" >/dev/null 2>&1; } 2>&1'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    double user = -1;
    double system = -1;
    const int read = std::fscanf(pipe, "%lf %lf", &user, &system);
    pclose(pipe);
    return read == 2 ? user + system : -1;
}

void BM_Fpcalc(benchmark::State& state) {
    if (!track_file().ok()) {
        state.SkipWithError("no track file");
        return;
    }
    for (auto _ : state) {
        const double full = fpcalc_cpu_seconds(kTrackSeconds);
        const double start_up = fpcalc_cpu_seconds(kShortSeconds);
        if (full < 0 || start_up < 0) {
            state.SkipWithError("fpcalc failed");
            break;
        }
        state.SetIterationTime(full - start_up);
    }
    state.counters["audio_seconds"] = kTrackSeconds - kShortSeconds;
}

BENCHMARK(BM_Plugin)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Fpcalc)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// Keeps each run's seconds of audio per CPU second so the ratio can be printed after the
// table; fpcalc's child CPU time is its manual time.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) {
                continue;
            }
            const bool manual = run.run_name.function_name == "BM_Fpcalc";
            const double seconds = (manual ? run.real_accumulated_time : run.cpu_accumulated_time) /
                                   static_cast<double>(run.iterations);
            auto audio = run.counters.find("audio_seconds");
            if (audio != run.counters.end() && seconds > 0) {
                rates[run.benchmark_name()] = audio->second.value / seconds;
            }
        }
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("track: %d s of generated music, %s\n", kTrackSeconds, track_file().path().c_str());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // With --benchmark_repetitions the medians are compared, else the single runs.
    auto rate = [&reporter](const std::string& name) {
        auto median = reporter.rates.find(name + "_median");
        return median != reporter.rates.end() ? median->second : reporter.rates[name];
    };
    const double plugin = rate("BM_Plugin/min_time:2.000");
    const double fpcalc = rate("BM_Fpcalc/min_time:2.000/manual_time");
    if (plugin > 0 && fpcalc > 0) {
        std::printf(
            "audio seconds per CPU second: plug-in %.1f  fpcalc %.1f  plug-in/fpcalc %.2f\n",
            plugin, fpcalc, plugin / fpcalc);
    }
    benchmark::Shutdown();
    return 0;
}
