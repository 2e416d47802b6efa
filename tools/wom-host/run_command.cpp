#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "audio_decoder.h"
#include "codes/code_names.h"
#include "commands.h"
#include "disc_tag.h"
#include "hostkit/host_kit.h"
#include "module_library.h"
#include "module_settings.h"
#include "platform/os/interrupt.h"
#include "progress.h"
#include "run_report.h"
#include "upload_outcomes.h"
#include "wide_text.h"
#include "zelt/host.h"

namespace {

// Frames handed to the module per call: a tenth of a second, as a player's buffer.
constexpr size_t kFeedFrames = 4410;
constexpr double kFrameSeconds = 1.0 / kTrackRate;
// The slices of the wait for the uploads, between which wom-host says what it waits for.
constexpr uint32_t kWaitSliceMs = 200;
// What a shell reports for a program ended by Ctrl-C.
constexpr int kExitInterrupted = 130;

// Ctrl-C during a run: the first stops the feeding and lets the uploads under way finish, the
// second ends the process at once. The temporary settings folder goes either way.
class Interrupts {
  public:
    // Call before the module starts its threads, so that none of them takes the signal.
    bool Watch(const std::string& temporary_folder) {
        folder_ = temporary_folder;
        return os_watch_interrupts(&Interrupts::Handle, this);
    }
    bool stopping() const { return count_.load() > 0; }

  private:
    static void Handle(void* context, uint32_t count) {
        auto* self = static_cast<Interrupts*>(context);
        self->count_.store(count);
        if (count == 1) {
            std::fprintf(stderr,
                         "\nwom-host: interrupted: no more audio is fed; waiting for the uploads "
                         "under way (Ctrl-C again ends at once)\n");
            return;
        }
        std::fprintf(stderr, "\nwom-host: interrupted again: ending now\n");
        if (!self->folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(self->folder_, ignored);
        }
        // Without unwinding: the main thread may be inside the module.
        std::_Exit(kExitInterrupted);
    }

    std::string folder_;
    std::atomic<uint32_t> count_{0};
};

// Feeds one track as far as its generators want it; the work order is ended, or freed when the
// feeding was cut short, so nothing is submitted from part of a track.
void feed_track(const WorkOrderManagerInterface& manager, WomWorkOrder* order,
                AudioDecoder* decoder, TrackProgress* progress, const Interrupts& interrupts,
                TrackResult* result) {
    int32_t fed = ZELT_FEED_MORE;
    DecodeResult read = DecodeResult::kMore;
    std::string error;
    int64_t frames = 0;
    while (fed == ZELT_FEED_MORE && read == DecodeResult::kMore && !interrupts.stopping()) {
        const int16_t* pcm = nullptr;
        size_t got = 0;
        read = decoder->Read(kFeedFrames, &pcm, &got, &error);
        if (got == 0) {
            continue;
        }
        fed = manager.WomWriteData(order, pcm,
                                   static_cast<int32_t>(got * kTrackChannels * sizeof(int16_t)));
        frames += static_cast<int64_t>(got);
        progress->Update(static_cast<double>(frames) * kFrameSeconds);
    }
    result->fed_seconds = static_cast<double>(frames) * kFrameSeconds;
    const bool cut_short = fed == ZELT_FEED_MORE && read != DecodeResult::kEnd;
    if (cut_short) {
        (void)manager.WomFreeWorkOrder(order);  // 0 for any work order it handed out
        if (read == DecodeResult::kFailed) {
            result->outcome = "unreadable";
            result->detail = "after " + seconds_text(result->fed_seconds) + ": " + error;
        } else {
            result->outcome = "interrupted";
            result->detail =
                "stopped after " + seconds_text(result->fed_seconds) + "; nothing submitted";
        }
        return;
    }
    (void)manager.WomEndWorkOrder(order);  // 0 for any work order it handed out
    progress->Complete();
    result->outcome = "fed";
    result->generator_failed = fed == ZELT_FEED_FAILED;
}

void say_retries(UploadOutcomes* outcomes) {
    for (const RetryNotice& notice : outcomes->TakeRetryNotices()) {
        std::fprintf(stderr,
                     "wom-host: track %d: no answer from the service (attempt %d); trying again "
                     "in %.0f s\n",
                     notice.track, notice.attempt, notice.next_wait_ms / 1000.0);
    }
}

// A submission the queue would not take is lost unless the user hears of it now, not after the
// wait for the others.
void say_refusals(const UploadOutcomes& outcomes, int32_t track) {
    for (const Submission& submission : outcomes.ForTrack(track)) {
        if (submission.state == ZELT_SUBMISSION_FAILED && !submission.queued) {
            std::fprintf(stderr, "wom-host: track %d: %s\n", track,
                         describe_submission(submission).c_str());
        }
    }
}

// Waits until the queue is empty and no upload is under way, at most wait_seconds, saying
// meanwhile which upload got no answer.
void wait_for_uploads(const WorkOrderManager3Interface& outcomes_table, UploadOutcomes* outcomes,
                      double wait_seconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double>(wait_seconds);
    for (;;) {
        say_retries(outcomes);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return;
        }
        const auto slice = static_cast<uint32_t>(
            std::min<std::chrono::milliseconds::rep>(left.count(), kWaitSliceMs));
        if (outcomes_table.WomWaitForUploads(slice) != 1) {
            say_retries(outcomes);
            return;  // drained (or no manager, which cannot be here)
        }
    }
}

// The generator each submission is for: its ident begins "woid_<work order id>:", and the
// disc's requests name the generator of each work order id.
std::vector<std::string> generators_of(const std::vector<Submission>& submissions,
                                       const hostkit::Disc& disc) {
    std::vector<std::string> generators;
    for (const Submission& submission : submissions) {
        std::string generator;
        size_t longest = 0;
        if (disc.cache) {
            for (const hostkit::CacheEntry& entry : disc.cache->entries) {
                const std::string prefix = "woid_" + to_utf8(entry.work_order_id) + ":";
                if (prefix.size() > longest &&
                    submission.submit_ident.compare(0, prefix.size(), prefix) == 0) {
                    longest = prefix.size();
                    generator = to_utf8(entry.generator_name);
                }
            }
        }
        generators.push_back(generator);
    }
    return generators;
}

// The state's disc was made by init from a list of files; other names, another order or
// another count would feed each file as some other file's track.
void warn_when_files_differ(const hostkit::Disc& disc, const std::vector<std::string>& files) {
    const std::string key = to_utf8(disc.key);
    const std::string made_as = "disc-";
    if (key.size() == made_as.size() + 8 && key.compare(0, made_as.size(), made_as) == 0 &&
        key != disc_key_for(files)) {
        std::fprintf(stderr,
                     "wom-host: warning: these files are not the ones the disc %s was made "
                     "from (other names, another order or another count); each is fed as the "
                     "track of its place in the list\n",
                     key.c_str());
    }
    if (!disc.cache) {
        return;
    }
    int32_t highest = 0;
    for (const hostkit::CacheEntry& entry : disc.cache->entries) {
        highest = std::max(highest, entry.track);
    }
    if (highest > static_cast<int32_t>(files.size())) {
        std::fprintf(stderr,
                     "wom-host: warning: the disc asks for track %d but %zu file(s) are given; "
                     "the tracks past them are not fed\n",
                     highest, files.size());
    }
}

std::string state_problem(const std::string& path, uint32_t code) {
    std::error_code failed;
    if (!std::filesystem::exists(path, failed)) {
        return "it does not exist";
    }
    switch (code) {
        case hostkit::kHostStateMalformed:
            return "it is not a host state file";
        case hostkit::kHostStateBadNumber:
            return "it holds a malformed number";
        case hostkit::kHostStateDuplicateDisc:
            return "it holds two discs with the same key";
        default:
            return std::string("it cannot be read: ") + code_text(code).text;
    }
}

}  // namespace

int run_tracks(const RunOptions& options) {
    hostkit::Host host;
    if (uint32_t code = host.Load(options.state.c_str()); code != 0) {
        std::fprintf(stderr, "wom-host: cannot read the state %s: %s\n", options.state.c_str(),
                     state_problem(options.state, code).c_str());
        return kExitUsage;
    }
    if (host.state().discs.empty()) {
        std::fprintf(stderr, "wom-host: %s holds no disc\n", options.state.c_str());
        return kExitUsage;
    }
    std::u16string disc_key =
        options.disc.empty() ? host.state().discs.front().key : to_utf16(options.disc);
    const hostkit::Disc* disc_entry = host.state().FindDisc(disc_key);
    if (disc_entry == nullptr) {
        std::fprintf(stderr, "wom-host: %s has no disc %s\n", options.state.c_str(),
                     options.disc.c_str());
        return kExitUsage;
    }
    warn_when_files_differ(*disc_entry, options.files);
    // The requests as they are before the run, which serves some and removes them.
    const hostkit::Disc requested = *disc_entry;

    const uint32_t saved_flags = host.state().local_cache_flags;
    if (options.offline) {
        host.state().local_cache_flags |= ZELT_LOCAL_CACHE_OFFLINE;
    }

    std::string error;
    std::unique_ptr<LogOverlay> overlay;
    if (!ensure_module_log(&overlay, &error)) {
        std::fprintf(stderr, "wom-host: %s\n", error.c_str());
        return kExitFailed;
    }
    // The watcher keeps it for the rest of the process.
    static Interrupts interrupts;
    if (!interrupts.Watch(overlay ? overlay->directory() : std::string())) {
        std::fprintf(stderr, "wom-host: warning: Ctrl-C cannot be caught; it ends at once\n");
    }
    std::unique_ptr<ModuleLibrary> module = ModuleLibrary::Load(options.module, &error);
    if (!module) {
        std::fprintf(stderr, "wom-host: %s\n", error.c_str());
        return kExitFailed;
    }
    const WorkOrderManagerInterface& manager = module->manager();
    const std::string log_path = module_log_path(options.plugins);

    ComPtr<hostkit::HostControl> control = host.Control();
    if (!control || manager.WomInitialize(control.get(), options.plugins.c_str()) != 0) {
        std::fprintf(stderr, "wom-host: the module found no usable plug-in in %s\n",
                     options.plugins.c_str());
        return kExitFailed;
    }
    // Kept until WomShutdown has returned, which removes the observer. Setting it cannot fail
    // once WomInitialize has made the manager.
    UploadOutcomes outcomes;
    (void)module->manager3().WomSetSubmissionObserver(&UploadOutcomes::Observe, &outcomes);

    std::vector<TrackResult> tracks;
    for (size_t i = 0; i < options.files.size(); ++i) {
        TrackResult result;
        result.track = static_cast<int32_t>(i + 1);
        result.file = options.files[i];
        if (interrupts.stopping()) {
            result.outcome = "not fed";
            result.detail = "interrupted";
            tracks.push_back(std::move(result));
            continue;
        }
        std::unique_ptr<AudioDecoder> decoder = AudioDecoder::Open(result.file, &error);
        if (!decoder) {
            std::fprintf(stderr, "wom-host: %s: %s\n", result.file.c_str(), error.c_str());
            result.outcome = "unreadable";
            result.detail = error;
            tracks.push_back(std::move(result));
            continue;
        }
        result.stated_seconds = decoder->stated_seconds();
        TrackProgress progress(
            "track " + std::to_string(result.track) + " " + file_name_of(result.file),
            decoder->stated_seconds());
        ComPtr<hostkit::HostDisc> disc = host.Disc(disc_key);
        WomWorkOrder* order = nullptr;
        int32_t created = manager.WomCreateWorkOrder(&order, disc.get(), result.track);
        if (created != ZELT_RESULT_OK) {
            result.outcome = "no work";
            if (host.state().local_cache_flags & ZELT_LOCAL_CACHE_OFFLINE) {
                result.detail = "the host is offline";
            }
        } else {
            outcomes.FeedingTrack(result.track);
            feed_track(manager, order, decoder.get(), &progress, interrupts, &result);
            outcomes.FeedingTrack(0);
            if (result.outcome == "unreadable") {
                std::fprintf(stderr, "wom-host: %s: %s\n", result.file.c_str(),
                             result.detail.c_str());
            }
        }
        progress.Finish(result.outcome);
        say_refusals(outcomes, result.track);
        tracks.push_back(std::move(result));
    }

    wait_for_uploads(module->manager3(), &outcomes, options.wait_seconds);
    // Reports what is still queued as dropped, then removes the observer.
    (void)manager.WomShutdown();  // 0 with the manager WomInitialize made
    if (const std::string problem = log_problem(log_path); !problem.empty()) {
        std::fprintf(stderr, "wom-host: the module could not write its log %s: %s\n",
                     log_path.c_str(), problem.c_str());
    }
    bool all = !tracks.empty();
    for (TrackResult& track : tracks) {
        track.submissions = outcomes.ForTrack(track.track);
        track.submission_lost = outcomes.Lost(track.track);
        track.generators = generators_of(track.submissions, requested);
        settle_outcome(&track);
        all = all && track_uploaded(track);
    }
    // The module stored the changed cache list back into the host; keep it for the next run.
    host.state().local_cache_flags = saved_flags;
    if (uint32_t code = host.Save(options.state.c_str()); code != 0) {
        std::fprintf(stderr, "wom-host: cannot write the state %s: %s\n", options.state.c_str(),
                     code_text(code).text);
    }

    if (options.json) {
        print_json(tracks, log_path, all);
    } else {
        print_text(tracks, log_path);
    }
    if (interrupts.stopping()) {
        return kExitInterrupted;
    }
    return all ? kExitOk : kExitFailed;
}
