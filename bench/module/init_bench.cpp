// WomInitialize with 20 plug-ins in the directory, next to the part of it that is the loading:
// each library loaded, its query function looked up, both tables and the generator's name and
// version asked for, and unloaded again, as the plug-in scan does once per library. The ratio
// of the two tells how much of a start is the dynamic loader's.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hostkit/host_kit.h"
#include "support/module_bench.h"
#include "support/time_keeping_reporter.h"

namespace {

constexpr int kPlugins = 20;

struct Setup {
    wombench::ScratchDir dir{"wom-init-bench"};
    std::string plugin_dir = dir.file("plugins");
    std::vector<std::string> paths;

    Setup() {
        wombench::use_bench_registry(dir);
        std::filesystem::create_directories(plugin_dir);
        for (int i = 0; i < kPlugins; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "zeltbench%02d.so", i);
            paths.push_back(plugin_dir + "/" + name);
            std::filesystem::copy_file(WOM_GOOD_PLUGIN, paths.back());
        }
    }
};

Setup& setup() {
    static Setup instance;
    return instance;
}

void BM_WomInitialize20Plugins(benchmark::State& state) {
    wombench::Module module;
    hostkit::Host host;
    ComPtr<hostkit::HostControl> control = host.Control();
    const std::string& directory = setup().plugin_dir;
    for (auto _ : state) {
        int32_t result = module.wom().WomInitialize(control.get(), directory.c_str());
        state.PauseTiming();
        if (result != 0) {
            wombench::fail("WomInitialize gave " + std::to_string(result));
        }
        // Stopping the worker polls in 100 ms steps; it is not part of a start.
        (void)module.wom().WomShutdown();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WomInitialize20Plugins)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_LoadCheckUnload20Plugins(benchmark::State& state) {
    const std::vector<std::string>& paths = setup().paths;
    std::vector<std::u16string> wide;
    for (const std::string& path : paths) {
        wide.push_back(std::filesystem::path(path).u16string());
    }
    for (auto _ : state) {
        for (const std::u16string& path : wide) {
            OsLibrary library = os_library_load(path.c_str());
            auto query = reinterpret_cast<ZeltModuleQueryInterfaceFn>(
                os_library_symbol(library, ZELT_QUERY_INTERFACE_EXPORT));
            auto* siggen = reinterpret_cast<SigGenInterface*>(query(ZELT_SIGGEN_INTERFACE));
            auto* workorder =
                reinterpret_cast<PluginWorkOrderInterface*>(query(ZELT_WORKORDER_INTERFACE));
            benchmark::DoNotOptimize(siggen->GeneratorName());
            benchmark::DoNotOptimize(siggen->GeneratorVersion());
            benchmark::DoNotOptimize(workorder->FirstValue() + workorder->SecondValue());
            (void)os_library_unload(library);
        }
    }
}
BENCHMARK(BM_LoadCheckUnload20Plugins)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    wombench::TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Real time: a start is what the host waits for, the dynamic loader's file work included.
    const double start = reporter.real_seconds("BM_WomInitialize20Plugins");
    const double loading = reporter.real_seconds("BM_LoadCheckUnload20Plugins");
    if (start > 0 && loading > 0) {
        std::printf("WomInitialize with %d plug-ins %.2f ms, of it loading %.2f ms (%.0f%%)\n",
                    kPlugins, start * 1e3, loading * 1e3, 100 * loading / start);
    }
    benchmark::Shutdown();
    return 0;
}
