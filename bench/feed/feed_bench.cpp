// The host thread's cost of feeding audio through the module. WomWriteData over a work order
// of three generators is set against calling the same three generators' process-audio directly
// on the same 4,096-byte buffer: the module passes the caller's buffer on and copies nothing,
// so the two should be within a few per cent; with 0 bytes the difference is the module's own
// cost per call. Run with --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
// on a busy machine: the medians are compared. Then the WomWriteData call that completes a
// track, production of its submission and the push onto the queue included (the upload runs
// later on the worker and is not part of it).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hostkit/host_kit.h"
#include "support/host_states.h"
#include "support/module_bench.h"
#include "support/time_keeping_reporter.h"

namespace {

constexpr int32_t kChunk = 4096;
// Generators that never complete and do not finish at the end of the track either.
constexpr char16_t kNeverComplete[] = u"end=0";
// How many tracks one manager completes before it is started afresh: the worker cannot upload
// anything here, so the queue (room 24) must not fill up.
constexpr int32_t kTracksPerManager = 20;

std::vector<char> audio() {
    std::vector<char> buffer(kChunk);
    for (int32_t i = 0; i < kChunk; ++i) {
        buffer[i] = static_cast<char>(i * 31);
    }
    return buffer;
}

struct Setup {
    wombench::ScratchDir dir{"wom-feed-bench"};
    std::string plugin_dir = dir.file("plugins");

    Setup() {
        wombench::use_bench_registry(dir);
        std::filesystem::create_directories(plugin_dir);
        std::filesystem::copy_file(WOM_GOOD_PLUGIN, plugin_dir + "/zelttest.so");
    }
};

Setup& setup() {
    static Setup instance;
    return instance;
}

void BM_WomWriteDataThreeGenerators(benchmark::State& state) {
    const auto size = static_cast<int32_t>(state.range(0));
    const std::string& directory = setup().plugin_dir;
    wombench::Module module;
    hostkit::Host host(one_disc_state({test_request(u"wo-1", 1, 5, kNeverComplete),
                                       test_request(u"wo-2", 1, 5, kNeverComplete),
                                       test_request(u"wo-3", 1, 5, kNeverComplete)}));
    ComPtr<hostkit::HostControl> control = host.Control();
    if (module.wom().WomInitialize(control.get(), directory.c_str()) != 0) {
        wombench::fail("WomInitialize");
    }
    ComPtr<hostkit::HostDisc> disc = host.Disc(kDiscKey);
    WomWorkOrder* work_order = nullptr;
    if (module.wom().WomCreateWorkOrder(&work_order, disc.get(), 1) != 0) {
        wombench::fail("WomCreateWorkOrder");
    }
    std::vector<char> buffer = audio();
    for (auto _ : state) {
        int32_t result = module.wom().WomWriteData(work_order, buffer.data(), size);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * size);
    (void)module.wom().WomFreeWorkOrder(work_order);
    (void)module.wom().WomShutdown();
}
// 0 bytes leaves the generators almost nothing to do, so the difference is the module's own
// cost per call.
BENCHMARK(BM_WomWriteDataThreeGenerators)->Arg(kChunk)->Arg(0);

// The anchor: the same plug-in's generators, created and fed by hand.
void BM_DirectProcessAudioThreeGenerators(benchmark::State& state) {
    const auto size = static_cast<int32_t>(state.range(0));
    OsLibrary library = wombench::load_library(setup().plugin_dir + "/zelttest.so");
    auto* siggen = reinterpret_cast<SigGenInterface*>(
        wombench::query_function(library)(ZELT_SIGGEN_INTERFACE));
    SigGenHandle generators[3] = {};
    for (SigGenHandle& generator : generators) {
        if (siggen->CreateGenerator(2, 44100, 16, "end=0", &generator, 0) != 0) {
            wombench::fail("CreateGenerator");
        }
    }
    std::vector<char> buffer = audio();
    for (auto _ : state) {
        for (SigGenHandle generator : generators) {
            int32_t result = siggen->ProcessAudio(generator, buffer.data(), size, 0);
            benchmark::DoNotOptimize(result);
        }
    }
    state.SetBytesProcessed(state.iterations() * size);
    for (SigGenHandle& generator : generators) {
        siggen->ReleaseGenerator(&generator, 0);
    }
    (void)os_library_unload(library);
}
BENCHMARK(BM_DirectProcessAudioThreeGenerators)->Arg(kChunk)->Arg(0);

// One generator that completes on the first chunk: the timed call produces the track's
// submission (fingerprint XML fetched, TRACK_SUBMIT built, cache entry removed) and pushes it.
void BM_WomWriteDataCompletingATrack(benchmark::State& state) {
    const std::string& directory = setup().plugin_dir;
    wombench::Module module;
    std::vector<char> buffer = audio();
    int32_t track = kTracksPerManager;  // starts the first manager
    std::unique_ptr<hostkit::Host> host;
    ComPtr<hostkit::HostControl> control;
    ComPtr<hostkit::HostDisc> disc;
    for (auto _ : state) {
        state.PauseTiming();
        if (track == kTracksPerManager) {
            disc.reset();
            control.reset();
            (void)module.wom().WomShutdown();
            std::vector<hostkit::CacheEntry> entries;
            for (int32_t t = 1; t <= kTracksPerManager; ++t) {
                entries.push_back(
                    test_request(u"wo-" + std::u16string(1, static_cast<char16_t>(u'a' + t)), t, 5,
                                 u"complete_after=1"));
            }
            host = std::make_unique<hostkit::Host>(one_disc_state(std::move(entries)));
            control = host->Control();
            if (module.wom().WomInitialize(control.get(), directory.c_str()) != 0) {
                wombench::fail("WomInitialize");
            }
            disc = host->Disc(kDiscKey);
            track = 0;
        }
        WomWorkOrder* work_order = nullptr;
        if (module.wom().WomCreateWorkOrder(&work_order, disc.get(), ++track) != 0) {
            wombench::fail("WomCreateWorkOrder");
        }
        state.ResumeTiming();
        int32_t result = module.wom().WomWriteData(work_order, buffer.data(), kChunk);
        state.PauseTiming();
        if (result != 1) {
            wombench::fail("the track did not complete");
        }
        (void)module.wom().WomEndWorkOrder(work_order);
        state.ResumeTiming();
    }
    disc.reset();
    control.reset();
    (void)module.wom().WomShutdown();
}
BENCHMARK(BM_WomWriteDataCompletingATrack)->Unit(benchmark::kMicrosecond)->Iterations(400);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    wombench::TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // CPU time of the host's thread: the worker's share is not the host's cost.
    for (int32_t size : {kChunk, 0}) {
        char module_name[64];
        char direct_name[64];
        std::snprintf(module_name, sizeof(module_name), "BM_WomWriteDataThreeGenerators/%d", size);
        std::snprintf(direct_name, sizeof(direct_name), "BM_DirectProcessAudioThreeGenerators/%d",
                      size);
        const double module = reporter.cpu_seconds(module_name);
        const double direct = reporter.cpu_seconds(direct_name);
        if (module > 0 && direct > 0) {
            std::printf(
                "%d bytes to three generators: WomWriteData %.3f us, direct %.3f us, "
                "WomWriteData/direct %.3f, the module's own %.0f ns\n",
                size, module * 1e6, direct * 1e6, module / direct, (module - direct) * 1e9);
        }
    }
    const double completing = reporter.cpu_seconds("BM_WomWriteDataCompletingATrack");
    if (completing > 0) {
        std::printf("WomWriteData completing a track: %.1f us of the host's thread\n",
                    completing * 1e6);
    }
    benchmark::Shutdown();
    return 0;
}
