// What the service's metrics cost a request, in one process, two ways.
//
// Alternating: ProtocolService::handle of a steady upload's document (HELLO with SUBMIT over a
// real SQLite store, in memory so that no disk sync drowns the figure), timed and
// counted as the HTTP side does with the metrics on, and with a reading of the metrics every
// 1,000 requests as a scraper taking one a second would at that rate; against the same handling
// alone, round by round (bench/support/alternating_rounds.h). The time ratio is the metrics'
// whole cost in a request; the handling against itself shows how close two equal sides come.
//
// Contended: ServiceMetrics::count alone from 1, 4 and 12 threads at once, the worst case of
// many connections answering together: nanoseconds per count.
//
//   metrics_cost_bench [ROUNDS]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "metrics/service_metrics.h"
#include "platform/memory.h"
#include "protocol/qvzip.h"
#include "protocol_service.h"
#include "support/alternating_rounds.h"
#include "xml/xml.h"
#include "xml/xml_tree_holder.h"

namespace {

constexpr int kReadEvery = 1000;
// Requests per batch: a prime, so the store's periodic work (the journal's trim every 256 rows)
// falls on either side alike rather than on one side's batches every time.
constexpr int kBatch = 41;

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "metrics_cost_bench: %s\n", why.c_str());
    std::exit(1);
}

std::string zipped(const std::string& plain) {
    uint8_t* out = nullptr;
    uint32_t length = 0;
    if (qvzip_compress(kQvZipName, reinterpret_cast<const uint8_t*>(plain.data()),
                       static_cast<uint32_t>(plain.size()), &out, &length) != 0) {
        die("cannot compress a request");
    }
    std::string bytes(reinterpret_cast<char*>(out), length);
    plat_free(out);
    return bytes;
}

WireRequest document(const std::string& plain) {
    WireRequest request;
    request.remote = "bench";
    request.headers = {{"X-QV-Protocol", "vrsp; version=2"}, {"X-QV-Compression", "qv-zip"}};
    request.body = zipped(plain);
    return request;
}

// The text of the answer's document.
std::string answer_text(const WireAnswer& answer) {
    uint8_t* plain = nullptr;
    uint32_t length = 0;
    if (qvzip_decompress(kQvZipName, reinterpret_cast<const uint8_t*>(answer.body.data()),
                         static_cast<uint32_t>(answer.body.size()), &plain, &length) != 0) {
        die("an answer does not decompress: " + answer.summary);
    }
    std::string text(reinterpret_cast<char*>(plain), length);
    plat_free(plain);
    return text;
}

std::string between(const std::string& text, const std::string& open, const std::string& close) {
    const size_t start = text.find(open);
    const size_t end = start == std::string::npos ? start : text.find(close, start);
    if (end == std::string::npos) {
        die("no " + open + " in " + text);
    }
    return text.substr(start + open.size(), end - start - open.size());
}

double contended_ns(int threads) {
    ServiceMetrics metrics;
    constexpr int kEach = 400000;
    AnswerFacts facts;
    facts.kind = "document";
    facts.store_seconds = 0.003;
    facts.commands.submissions_stored = 1;
    facts.commands.count("HELLO", 10000);
    facts.commands.count("SUBMIT", 10000);
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            ++ready;
            while (ready < threads) {
            }
            for (int i = 0; i < kEach; ++i) {
                metrics.count(facts, 200, 0.004);
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    // Wall time per count on each thread: what one request waits for its counting.
    return ns / kEach;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    if (plat_mem_init() != 0) {
        die("cannot start the memory layer");
    }
    std::string error;
    {
        // In memory: no disk sync or checkpoint to blur the figure, and a request as cheap as
        // it gets, so the metrics' share is the largest it could be.
        std::unique_ptr<Store> store = Store::open({.db = ":memory:"}, &error);
        if (!store) {
            die(error);
        }
        ServiceOptions options;
        std::unique_ptr<ProtocolService> service = ProtocolService::create(options, *store, &error);
        if (!service) {
            die(error);
        }
        const std::string registered = answer_text(service->handle(document(
            "<REQUESTS><REQUEST CMD=\"REGISTER\" IDENT=\"r\"><CLIENT><IDENT>1234</IDENT>"
            "<IDENT_TAG>t</IDENT_TAG><APP_VER>1</APP_VER></CLIENT></REQUEST></REQUESTS>")));
        const std::string user = between(registered, "<IDENT>", "</IDENT>");
        const std::string tag = between(registered, "<IDENT_TAG>", "</IDENT_TAG>");
        const WireRequest upload = document(
            "<REQUESTS><REQUEST CMD=\"SUBMIT\" IDENT=\"s\"><DATA TYPE=\"TRACK_SUBMIT\" "
            "IDENT=\"woid_1:bench\">&lt;TRACK_SUBMIT&gt;&lt;FINGERPRINTS&gt;&lt;FINGERPRINT "
            "ALGORITHM=\"2\"&gt;" +
            std::string(1400, 'A') +
            "&lt;/FINGERPRINT&gt;&lt;/FINGERPRINTS&gt;&lt;/TRACK_SUBMIT&gt;</DATA></REQUEST>"
            "<REQUEST CMD=\"HELLO\" IDENT=\"h\"><CLIENT><IDENT>1234</IDENT></CLIENT><USER><IDENT>" +
            user + "</IDENT><IDENT_TAG>" + tag + "</IDENT_TAG></USER></REQUEST></REQUESTS>");
        if (answer_text(service->handle(upload)).find("CODE=\"10000\"") == std::string::npos) {
            die("the upload was not stored");
        }

        ServiceMetrics metrics;
        uint64_t handled = 0;
        size_t rendered = 0;
        const auto counted = [&] {
            const auto started = std::chrono::steady_clock::now();
            WireAnswer answer = service->handle(upload);
            metrics.count(
                answer.facts, answer.status,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
            if (++handled % kReadEvery == 0) {
                LiveReadings live;
                live.store = store->stats();
                live.key_generation = service->key_status().generation;
                rendered += metrics.render(live).size();
            }
        };
        const auto alone = [&] { (void)service->handle(upload); };
        const AlternatingResult result = run_alternating(rounds, kBatch, counted, alone);
        // The same handling against itself: how far apart two equal sides come out here.
        const AlternatingResult floor = run_alternating(rounds, kBatch, alone, alone);
        print_alternating("a steady upload's document, metrics on", "metrics off", result);
        print_alternating("the same, metrics off", "metrics off", floor);
        std::printf(
            "metrics cost %.2f%% of a request; two equal sides differ by %.2f%% (medians "
            "of %d rounds; %zu bytes read out)\n",
            (result.ratio - 1) * 100, (floor.ratio - 1) * 100, rounds, rendered);
    }
    for (const int threads : {1, 4, 12}) {
        std::printf("ServiceMetrics::count from %2d threads at once: %6.1f ns per count\n", threads,
                    contended_ns(threads));
    }
    (void)plat_mem_shutdown();
    return 0;
}
