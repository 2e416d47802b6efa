// Parses and renders one generated document of about 1 MB (nested elements, attributes,
// texts and entities) with our XML library and with pugixml, and prints MB/s of both and
// their ratio. Rendering on both sides is indented by two spaces with one element per line.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include <pugixml.hpp>

#include "platform/memory.h"
#include "xml/xml.h"

namespace {

std::string make_document() {
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<CATALOG version=\"3\">\n";
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int disc = 0; doc.size() < 1000000; ++disc) {
        doc += "  <DISC id=\"" + std::to_string(disc) + "\" title=\"Songs &amp; Stories &#8364;" +
               std::to_string(next() % 1000) + "\" flags=\"&lt;new&gt;\">\n";
        for (int track = 1; track <= 8; ++track) {
            doc += "    <TRACK n=\"" + std::to_string(track) + "\" length=\"" +
                   std::to_string(next() % 400000) + "\">\n";
            doc += "      <TITLE>Track " + std::to_string(track) +
                   " &quot;Live&quot; at O&apos;Brien&apos;s &amp; more</TITLE>\n";
            doc += "      <FINGERPRINT type=\"chroma\">";
            for (int i = 0; i < 6; ++i) {
                doc += "AQAAE0mUaEkSRZEGAAAA" + std::to_string(next() % 100000);
            }
            doc += "</FINGERPRINT>\n";
            doc += "      <EMPTY/>\n";
            doc += "    </TRACK>\n";
        }
        doc += "  </DISC>\n";
    }
    doc += "</CATALOG>\n";
    return doc;
}

const std::string& document() {
    static const std::string doc = make_document();
    return doc;
}

void BM_ParseOurs(benchmark::State& state) {
    const std::string& doc = document();
    for (auto _ : state) {
        uXMLElement* root = nullptr;
        if (uXMLParseBuf(doc.data(), static_cast<uint32_t>(doc.size()), &root) != 0) {
            state.SkipWithError("parse failed");
            break;
        }
        uXMLReleaseElement(&root);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void BM_ParsePugixml(benchmark::State& state) {
    const std::string& doc = document();
    for (auto _ : state) {
        pugi::xml_document tree;
        if (!tree.load_buffer(doc.data(), doc.size())) {
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(tree.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void BM_RenderOurs(benchmark::State& state) {
    uXMLElement* root = nullptr;
    if (uXMLParseStr(document().c_str(), &root) != 0) {
        state.SkipWithError("parse failed");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        char* text = uXMLRenderToStr(root, true);
        if (!text) {
            state.SkipWithError("render failed");
            break;
        }
        bytes += std::char_traits<char>::length(text);
        plat_free(text);
    }
    uXMLReleaseElement(&root);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override {
        out.append(static_cast<const char*>(data), size);
    }
};

void BM_RenderPugixml(benchmark::State& state) {
    pugi::xml_document tree;
    if (!tree.load_buffer(document().data(), document().size())) {
        state.SkipWithError("parse failed");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        StringWriter writer;
        tree.save(writer, "  ");
        bytes += writer.out.size();
        benchmark::DoNotOptimize(writer.out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

BENCHMARK(BM_ParseOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParsePugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPugixml)->Unit(benchmark::kMillisecond);

// Keeps each run's throughput (bytes per second; printed as 10^6 bytes per second) so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end()) {
                rates[run.benchmark_name()] = it->second.value;
            }
        }
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    // Started once per run, before anything else: it cannot be started already.
    (void)plat_mem_init();
    std::printf("document: %zu bytes\n", document().size());
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // With --benchmark_repetitions the medians are compared, else the single runs.
    auto rate = [&reporter](const std::string& name) {
        auto median = reporter.rates.find(name + "_median");
        return median != reporter.rates.end() ? median->second : reporter.rates[name];
    };
    for (const char* op : {"Parse", "Render"}) {
        double ours = rate(std::string("BM_") + op + "Ours");
        double pugi = rate(std::string("BM_") + op + "Pugixml");
        if (ours > 0 && pugi > 0) {
            std::printf("%-6s ours %8.1f MB/s  pugixml %8.1f MB/s  ours/pugixml %.2f\n", op,
                        ours / 1e6, pugi / 1e6, ours / pugi);
        }
    }
    benchmark::Shutdown();
    // Stopped once at the end of the run, after the start above.
    (void)plat_mem_shutdown();
    return 0;
}
