#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "audio_decoder.h"
#include "commands.h"
#include "disc_tag.h"
#include "hostkit/host_kit.h"
#include "json_text.h"
#include "module_library.h"
#include "module_settings.h"
#include "platform/os/interrupt.h"
#include "progress.h"
#include "upload_log.h"
#include "wide_text.h"
#include "zelt/host.h"

namespace {

// Frames handed to the module per call: a tenth of a second, as a player's buffer.
constexpr size_t kFeedFrames = 4410;
constexpr double kFrameSeconds = 1.0 / kTrackRate;
constexpr auto kPollStep = std::chrono::milliseconds(200);
// Quiet time after the last log line before an outcome counts as final: a job that is tried
// again says so right after its failed attempt.
constexpr auto kSettleQuiet = std::chrono::milliseconds(1000);
// What a shell reports for a program ended by Ctrl-C.
constexpr int kExitInterrupted = 130;

struct TrackResult {
    int32_t track = 0;
    std::string file;
    std::string outcome;  // "unreadable", "no work", "fed", "failed", "interrupted", "not fed"
    std::string detail;
    double stated_seconds = 0;  // the file's length as it states it
    double fed_seconds = 0;
};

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

const char* state_word(UploadState state) {
    switch (state) {
        case UploadState::kQueued:
            return "queued";
        case UploadState::kUploading:
            return "uploading";
        case UploadState::kUploaded:
            return "uploaded";
        case UploadState::kFailed:
            return "failed";
        case UploadState::kDropped:
            return "dropped";
    }
    return "unknown";
}

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f s", seconds);
    return text;
}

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
    result->outcome = fed == ZELT_FEED_FAILED ? "failed" : "fed";
    if (fed == ZELT_FEED_FAILED) {
        result->detail = "a generator failed";
    }
}

// Says on standard error what the log shows of uploads that got no answer, once per attempt.
class RetryNotices {
  public:
    void Show(const UploadLog& log) {
        for (const UploadRecord& record : log.records()) {
            int32_t& shown = shown_[record.submit_ident];
            if (record.unanswered <= shown) {
                continue;
            }
            shown = record.unanswered;
            if (record.state == UploadState::kQueued && record.next_wait_ms > 0) {
                std::fprintf(stderr,
                             "wom-host: track %d: no answer from the service (attempt %d); "
                             "trying again in %.0f s\n",
                             record.track, record.unanswered, record.next_wait_ms / 1000.0);
            } else if (record.state == UploadState::kFailed) {
                std::fprintf(stderr,
                             "wom-host: track %d: no answer from the service after %d "
                             "attempts; not uploaded\n",
                             record.track, record.unanswered);
            }
        }
    }

  private:
    std::map<std::string, int32_t> shown_;
};

// A submission the queue would not take is lost unless the user hears of it now, not after the
// wait for the others.
void report_refusals(UploadLog* log, int32_t track) {
    log->Poll();
    for (const UploadRecord& record : log->records()) {
        if (record.track == track && record.refused_by_queue) {
            std::fprintf(stderr,
                         "wom-host: track %d: its %s fingerprint was not queued for upload: the "
                         "module's upload queue is full\n",
                         track, record.generator.c_str());
        }
    }
}

// Waits until every submission made so far is uploaded or has failed for good, at most
// wait_seconds.
void wait_for_uploads(UploadLog* log, double wait_seconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double>(wait_seconds);
    auto quiet_since = Clock::now();
    size_t seen = 0;
    RetryNotices notices;
    for (;;) {
        log->Poll();
        notices.Show(*log);
        size_t now = log->records().size();
        if (now != seen) {
            seen = now;
            quiet_since = Clock::now();
        }
        if (log->Settled() && Clock::now() - quiet_since >= kSettleQuiet) {
            return;
        }
        if (Clock::now() >= deadline) {
            return;
        }
        std::this_thread::sleep_for(kPollStep);
    }
}

std::string file_name_of(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

void print_text(const std::vector<TrackResult>& tracks, const UploadLog& log) {
    for (const TrackResult& track : tracks) {
        std::printf("track %d  %s  %s", track.track, file_name_of(track.file).c_str(),
                    track.outcome.c_str());
        if (!track.detail.empty()) {
            std::printf(" (%s)", track.detail.c_str());
        }
        std::printf("\n");
        for (const UploadRecord& record : log.records()) {
            if (record.track == track.track) {
                std::printf("  %s  %s  %s", record.generator.c_str(), record.submit_ident.c_str(),
                            state_word(record.state));
                if (!record.detail.empty()) {
                    std::printf(" (%s)", record.detail.c_str());
                }
                std::printf("\n");
            }
        }
    }
    std::printf("log: %s\n", log.path().c_str());
}

void print_json(const std::vector<TrackResult>& tracks, const UploadLog& log, bool all) {
    std::printf("{\"tracks\": [");
    for (size_t i = 0; i < tracks.size(); ++i) {
        const TrackResult& track = tracks[i];
        std::printf("%s\n  {\"track\": %d, \"file\": %s, ", i ? "," : "", track.track,
                    json_quote(track.file).c_str());
        if (!is_utf8(track.file)) {
            std::printf("\"file_hex\": \"%s\", ", hex_bytes(track.file).c_str());
        }
        std::printf(
            "\"seconds\": %.2f, \"fed_seconds\": %.2f, \"outcome\": %s, \"detail\": %s, "
            "\"submissions\": [",
            track.stated_seconds, track.fed_seconds, json_quote(track.outcome).c_str(),
            json_quote(track.detail).c_str());
        bool first = true;
        for (const UploadRecord& record : log.records()) {
            if (record.track != track.track) {
                continue;
            }
            std::printf(
                "%s{\"generator\": %s, \"submit_ident\": %s, \"result\": %s, "
                "\"detail\": %s}",
                first ? "" : ", ", json_quote(record.generator).c_str(),
                json_quote(record.submit_ident).c_str(),
                json_quote(state_word(record.state)).c_str(), json_quote(record.detail).c_str());
            first = false;
        }
        std::printf("]}");
    }
    std::printf("\n], \"log\": %s, \"all_submitted\": %s}\n", json_quote(log.path()).c_str(),
                all ? "true" : "false");
}

bool has_submission(const UploadLog& log, int32_t track) {
    for (const UploadRecord& record : log.records()) {
        if (record.track == track) {
            return true;
        }
    }
    return false;
}

bool every_track_submitted(const std::vector<TrackResult>& tracks, const UploadLog& log) {
    for (const TrackResult& track : tracks) {
        bool any = false;
        for (const UploadRecord& record : log.records()) {
            if (record.track != track.track) {
                continue;
            }
            any = true;
            if (record.state != UploadState::kUploaded) {
                return false;
            }
        }
        if (!any) {
            return false;
        }
    }
    return !tracks.empty();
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
            char text[48];
            std::snprintf(text, sizeof(text), "it cannot be read (0x%08X)", code);
            return text;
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
    UploadLog log(module_log_path(options.plugins));

    ComPtr<hostkit::HostControl> control = host.Control();
    if (!control || manager.WomInitialize(control.get(), options.plugins.c_str()) != 0) {
        std::fprintf(stderr, "wom-host: the module found no usable plug-in in %s\n",
                     options.plugins.c_str());
        return kExitFailed;
    }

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
            result.detail = host.state().local_cache_flags & ZELT_LOCAL_CACHE_OFFLINE
                                ? "the host is offline"
                                : "nothing requested for this track";
        } else {
            feed_track(manager, order, decoder.get(), &progress, interrupts, &result);
            if (result.outcome == "unreadable") {
                std::fprintf(stderr, "wom-host: %s: %s\n", result.file.c_str(),
                             result.detail.c_str());
            }
        }
        progress.Finish(result.outcome);
        report_refusals(&log, result.track);
        tracks.push_back(std::move(result));
    }

    wait_for_uploads(&log, options.wait_seconds);
    (void)manager.WomShutdown();  // 0 with the manager WomInitialize made
    log.Poll();
    const bool unwritable = log.records().empty() && log.Unwritable();
    if (unwritable) {
        std::fprintf(stderr,
                     "wom-host: the module cannot write its log %s, where wom-host reads what "
                     "became of the uploads; they are shown as not submitted\n",
                     log.path().c_str());
    }
    for (TrackResult& track : tracks) {
        if (track.outcome == "fed" && !has_submission(log, track.track)) {
            track.detail = unwritable ? "what became of its fingerprint is not known"
                                      : "no fingerprint was made of the " +
                                            seconds_text(track.fed_seconds) + " fed";
        }
    }
    // The module stored the changed cache list back into the host; keep it for the next run.
    host.state().local_cache_flags = saved_flags;
    if (uint32_t code = host.Save(options.state.c_str()); code != 0) {
        std::fprintf(stderr, "wom-host: cannot write the state %s (0x%08X)\n",
                     options.state.c_str(), code);
    }

    bool all = every_track_submitted(tracks, log);
    if (options.json) {
        print_json(tracks, log, all);
    } else {
        print_text(tracks, log);
    }
    if (interrupts.stopping()) {
        return kExitInterrupted;
    }
    return all ? kExitOk : kExitFailed;
}
