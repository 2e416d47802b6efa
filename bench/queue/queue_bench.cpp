// What the submission queue costs the host's thread and what one upload costs the client.
//
// Push + signal: the pushing thread's time per job while the worker is inside an upload to a
// slow wom-service, next to the same hand-over through a std::mutex, a std::deque and a
// std::condition_variable as the anchor. Client CPU: getrusage of the calling thread around
// Submit against wom-service on loopback, each a whole cycle with its key request: the
// process's first (which registers a user), the steady state with that user known, and cycles
// that register a user every time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "log/diagnostics_log.h"
#include "net/socket_layer.h"
#include "platform/memory.h"
#include "queue/submission_queue.h"
#include "queue/submission_worker.h"
#include "store.h"
#include "submit/track_submit.h"
#include "submit/upload_streams.h"
#include "support/service_child.h"

namespace {

constexpr char kFingerprint[] =
    "<FINGERPRINT ALGORITHM=\"chroma\" VERSION=\"1.4\">AQAAE0mUaEkSRZEGAAAAAQAAE0mUaEkSRZEG"
    "<GENERATOR NAME=\"zeltchromaprint\"><BUILD>2.6</BUILD></GENERATOR></FINGERPRINT>";

// A job as production builds it, uploading to url.
TrackSubmit* make_job(const std::string& url) {
    auto* job = new TrackSubmit(nullptr);
    bool ok =
        job->Create("1.0") == kSubmitOk &&
        job->SetClientInfo(u"1234", u"CLIENT-TAG", u"Bench Player", u"2.5.1") == kSubmitOk &&
        job->AddMediaIdentifiers(nullptr, u"10247718", u"4D0F2E13") == kSubmitOk &&
        job->AddFingerprintData(3, "CDDA", kFingerprint, sizeof(kFingerprint) - 1) == kSubmitOk &&
        job->SetSubmitIdent(u"woid_42:12/22/26 14:31:11") == kSubmitOk &&
        job->SetOverrideUrl(url.c_str()) == kSubmitOk;
    if (!ok) {
        std::fprintf(stderr, "cannot build a job\n");
        std::abort();
    }
    return job;
}

// One wom-service for the whole run, started with the switches on first use.
using Service = wombench::ServiceChild;

// This thread's CPU so far, in milliseconds: user and system apart.
struct ThreadCpu {
    double user_ms;
    double system_ms;
};

ThreadCpu thread_cpu() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return {usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3,
            usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3};
}

constexpr int kBatch = 16;  // below the room, so no push in a batch is refused

void BM_PushSignalWorkerBusy(benchmark::State& state) {
    // Every answer 500 ms late: the worker spends the run inside uploads.
    static Service slow(WOM_SERVICE_EXE, {"--delay-ms", "500"});
    const std::string url = slow.url();
    std::unique_ptr<SubmissionQueue> queue = SubmissionQueue::Create(kManagerQueueRoom);
    if (!queue || !queue_start_worker(queue.get(), nullptr)) {
        state.SkipWithError("no queue or worker");
        return;
    }
    // Give the worker its first upload; it takes it at once and then sits in it for seconds.
    if (queue->Push(make_job(url)) != kQueueOk || queue->Signal() != kQueueOk) {
        state.SkipWithError("first push refused");
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    std::vector<TrackSubmit*> jobs;
    double total_ns = 0;
    int64_t pushed = 0;
    for (auto _ : state) {
        while (jobs.size() < kBatch) {
            jobs.push_back(make_job(url));
        }
        auto start = std::chrono::steady_clock::now();
        for (TrackSubmit* job : jobs) {
            benchmark::DoNotOptimize(queue->Push(job));
            benchmark::DoNotOptimize(queue->Signal());
        }
        auto end = std::chrono::steady_clock::now();
        double ns = std::chrono::duration<double, std::nano>(end - start).count();
        state.SetIterationTime(ns / 1e9);
        total_ns += ns;
        pushed += kBatch;
        // Take back what the worker has not taken, untimed, for the next batch.
        jobs.clear();
        TrackSubmit* job = nullptr;
        while (queue->Pop(&job) == kQueueOk) {
            jobs.push_back(job);
            job = nullptr;
        }
    }
    state.counters["ns_per_job"] = total_ns / static_cast<double>(pushed);
    state.SetItemsProcessed(pushed);

    queue->Stop();
    (void)queue->Signal();
    // The worker finishes its upload first; a slow answer takes three delays.
    for (int waited = 0; queue_running_workers() != 0 && waited < 600; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (TrackSubmit* left : jobs) {
        delete left;
    }
    queue_destroy_queued_jobs(queue.get(), nullptr);
    if (queue_running_workers() != 0) {
        (void)queue.release();  // still in use by the worker
    }
}
BENCHMARK(BM_PushSignalWorkerBusy)->UseManualTime()->Unit(benchmark::kNanosecond);

// The same hand-over with the standard library's pieces.
void BM_AnchorMutexDequeNotify(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<TrackSubmit*> items;
    std::vector<TrackSubmit*> jobs(kBatch, nullptr);
    double total_ns = 0;
    int64_t pushed = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (TrackSubmit* job : jobs) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                items.push_back(job);
            }
            ready.notify_one();
        }
        auto end = std::chrono::steady_clock::now();
        double ns = std::chrono::duration<double, std::nano>(end - start).count();
        state.SetIterationTime(ns / 1e9);
        total_ns += ns;
        pushed += kBatch;
        items.clear();
    }
    state.counters["ns_per_job"] = total_ns / static_cast<double>(pushed);
    state.SetItemsProcessed(pushed);
}
BENCHMARK(BM_AnchorMutexDequeNotify)->UseManualTime()->Unit(benchmark::kNanosecond);

Service& quick_service() {
    static Service quick(WOM_SERVICE_EXE, {});
    return quick;
}

// zlib's state for every upload of this thread, as the upload worker keeps its own; made at the
// first upload, which then sets zlib up as the worker's first does.
UploadStreams& kept_streams() {
    static UploadStreams streams;
    return streams;
}

// CPU of one Submit on this thread, with the user given (none: the cycle registers one first);
// the system part is added to *system_ms when given.
double submit_cpu_ms(benchmark::State& state, const std::u16string& user = u"",
                     const std::u16string& tag = u"", double* system_ms = nullptr) {
    std::unique_ptr<TrackSubmit> job(make_job(quick_service().url()));
    (void)job->SetUserValidation(user.c_str(), tag.c_str());
    const ThreadCpu before = thread_cpu();
    int32_t result = job->Submit(0, &kept_streams());
    const ThreadCpu after = thread_cpu();
    if (result != kSubmitOk) {
        state.SkipWithError("upload failed");
    }
    if (system_ms) {
        *system_ms += after.system_ms - before.system_ms;
    }
    return after.user_ms - before.user_ms + after.system_ms - before.system_ms;
}

std::u16string wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Must run first: the process's first upload, with everything still cold and no user yet.
void BM_SubmitFirstClientCpu(benchmark::State& state) {
    for (auto _ : state) {
        double system_ms = 0;
        double ms = submit_cpu_ms(state, u"", u"", &system_ms);
        state.SetIterationTime(ms / 1e3);
        state.counters["cpu_ms"] = ms;
        state.counters["sys_ms"] = system_ms;
    }
}
BENCHMARK(BM_SubmitFirstClientCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A known user, as the host's helper gives it once registered: key request, SUBMIT + HELLO.
void BM_SubmitSteadyClientCpu(benchmark::State& state) {
    (void)submit_cpu_ms(state);
    std::optional<UserRecord> user;
    std::string error;
    std::unique_ptr<Store> store = Store::open({.db = quick_service().db_path()}, &error);
    std::string last_user;
    if (store &&
        store->each_submission([&](const SubmissionRecord& s) { last_user = s.user_ident; }).ok &&
        !last_user.empty() && !store->find_user(last_user, &user).ok) {
        user.reset();
    }
    if (!user) {
        state.SkipWithError("no registered user");
        return;
    }
    double total = 0, system_ms = 0;
    for (auto _ : state) {
        double ms = submit_cpu_ms(state, wide(user->ident), wide(user->tag), &system_ms);
        state.SetIterationTime(ms / 1e3);
        total += ms;
    }
    state.counters["cpu_ms"] = total / static_cast<double>(state.iterations());
    state.counters["sys_ms"] = system_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SubmitSteadyClientCpu)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

// No user known: every cycle registers one before its SUBMIT.
void BM_SubmitRegisteringClientCpu(benchmark::State& state) {
    double total = 0, system_ms = 0;
    for (auto _ : state) {
        double ms = submit_cpu_ms(state, u"", u"", &system_ms);
        state.SetIterationTime(ms / 1e3);
        total += ms;
    }
    state.counters["cpu_ms"] = total / static_cast<double>(state.iterations());
    state.counters["sys_ms"] = system_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SubmitRegisteringClientCpu)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (plat_mem_init() != 0 || net_start() != 0) {
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    (void)net_stop();
    (void)plat_mem_shutdown();
    return 0;
}
