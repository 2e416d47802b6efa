/*
 * Runs the plug-in module over a list of audio files and reports what became of each track's
 * submissions. run_tracks loads the host state, the module and the log reader, then creates a work
 * order for each readable file and feeds it through feed_track. Upload results are learned from
 * the log alone, so wait_for_uploads polls it before the shutdown and one more poll follows. The
 * log records are then matched to the tracks by number, both for printing and for the exit code.
 */
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "audio_file.h"
#include "commands.h"
#include "hostkit/host_kit.h"
#include "json_text.h"
#include "module_library.h"
#include "module_settings.h"
#include "progress.h"
#include "upload_log.h"
#include "wide_text.h"
#include "zelt/host.h"

namespace {

// Bytes handed to the module per call: about a tenth of a second, as a player's buffer.
constexpr size_t kFeedBytes = 17640;
constexpr auto kPollStep = std::chrono::milliseconds(200);
// Quiet time after the last log line before an outcome counts as final: a job that is tried
// again says so right after its failed attempt.
constexpr auto kSettleQuiet = std::chrono::milliseconds(1000);

// The outcome covers the feeding alone; whether the submissions were uploaded is in the log
// records with the same track number.
struct TrackResult {
    // Counts from 1 in the order of the files; an unreadable file still uses up its number.
    int32_t track = 0;
    std::string file;
    std::string outcome;  // "unreadable", "no work", "fed", "failed"
    std::string detail;
    double seconds = 0;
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
    }
    return "unknown";
}

// Feeds one track; the work order is ended whatever the generators said.
void feed_track(const WorkOrderManagerInterface& manager, WomWorkOrder* order,
                const TrackAudio& audio, TrackProgress* progress, TrackResult* result) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(audio.samples.data());
    const size_t total = audio.samples.size() * sizeof(int16_t);
    // Two channels of two bytes make 4 bytes a frame, so 176,400 bytes are one second.
    const double bytes_per_second = 44100.0 * 4;
    int32_t fed = ZELT_FEED_MORE;
    size_t done = 0;
    // An answer other than ZELT_FEED_MORE ends the loop before the rest of the audio is handed
    // over.
    while (fed == ZELT_FEED_MORE && done < total) {
        // The last piece may be shorter: 40,000 bytes go out as 17,640, 17,640 and 4,720.
        size_t size = std::min(kFeedBytes, total - done);
        fed = manager.WomWriteData(order, bytes + done, static_cast<int32_t>(size));
        done += size;
        progress->Update(static_cast<double>(done) / bytes_per_second);
    }
    (void)manager.WomEndWorkOrder(order);  // 0 for any work order it handed out
    // Only ZELT_FEED_FAILED is a failure; running out of audio while the module still asks for
    // more counts as "fed".
    result->outcome = fed == ZELT_FEED_FAILED ? "failed" : "fed";
    if (fed == ZELT_FEED_FAILED) {
        result->detail = "a generator failed";
    }
}

// Waits until every submission made so far is uploaded or has failed for good, at most
// wait_seconds.
void wait_for_uploads(UploadLog* log, double wait_seconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double>(wait_seconds);
    auto quiet_since = Clock::now();
    size_t seen = 0;
    for (;;) {
        // Polled ahead of the deadline test, so even a wait of 0 seconds reads the log once.
        log->Poll();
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

// Each track's line is followed by its records, picked out by track number; a track without
// records has its own line only.
void print_text(const std::vector<TrackResult>& tracks, const UploadLog& log) {
    for (const TrackResult& track : tracks) {
        std::printf("track %d  %s  %s", track.track,
                    std::filesystem::path(track.file).filename().string().c_str(),
                    track.outcome.c_str());
        if (!track.detail.empty()) {
            std::printf(" (%s)", track.detail.c_str());
        }
        std::printf("\n");
        for (const UploadRecord& record : log.records()) {
            if (record.track == track.track) {
                std::printf("  %s  %s  %s\n", record.generator.c_str(), record.submit_ident.c_str(),
                            state_word(record.state));
            }
        }
    }
}

void print_json(const std::vector<TrackResult>& tracks, const UploadLog& log, bool all) {
    std::printf("{\"tracks\": [");
    for (size_t i = 0; i < tracks.size(); ++i) {
        const TrackResult& track = tracks[i];
        std::printf(
            "%s\n  {\"track\": %d, \"file\": %s, \"seconds\": %.2f, \"outcome\": %s, "
            "\"detail\": %s, \"submissions\": [",
            i ? "," : "", track.track, json_quote(track.file).c_str(), track.seconds,
            json_quote(track.outcome).c_str(), json_quote(track.detail).c_str());
        // Tracks the records printed rather than the loop position, since records of other tracks
        // are skipped and must not cause a leading comma.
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

// Each track needs at least one record, and all of its records must be uploaded. One uploaded and
// one failed submission for a track give false, as do a track without a record and an empty track
// list.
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

}  // namespace

// A state that cannot be read, or that lacks the disc, ends with kExitUsage before the module is
// loaded; later failures give kExitFailed.
int run_tracks(const RunOptions& options) {
    hostkit::Host host;
    if (uint32_t code = host.Load(options.state.c_str()); code != 0) {
        std::fprintf(stderr, "wom-host: cannot read the state %s (0x%08X)\n", options.state.c_str(),
                     code);
        return kExitUsage;
    }
    if (host.state().discs.empty()) {
        std::fprintf(stderr, "wom-host: %s holds no disc\n", options.state.c_str());
        return kExitUsage;
    }
    // Without a disc option the first disc is used; front() needs the empty-list check above.
    std::u16string disc_key =
        options.disc.empty() ? host.state().discs.front().key : to_utf16(options.disc);
    if (host.state().FindDisc(disc_key) == nullptr) {
        std::fprintf(stderr, "wom-host: %s has no disc %s\n", options.state.c_str(),
                     options.disc.c_str());
        return kExitUsage;
    }

    // The offline flag is meant for this run only, so the flags as loaded are kept here and put
    // back before the state is saved.
    const uint32_t saved_flags = host.state().local_cache_flags;
    if (options.offline) {
        host.state().local_cache_flags |= ZELT_LOCAL_CACHE_OFFLINE;
    }

    std::string error;
    // Declared ahead of the module, so it is destroyed after it.
    std::unique_ptr<LogOverlay> overlay;
    if (!ensure_module_log(&overlay, &error)) {
        std::fprintf(stderr, "wom-host: %s\n", error.c_str());
        return kExitFailed;
    }
    std::unique_ptr<ModuleLibrary> module = ModuleLibrary::Load(options.module, &error);
    if (!module) {
        std::fprintf(stderr, "wom-host: %s\n", error.c_str());
        return kExitFailed;
    }
    const WorkOrderManagerInterface& manager = module->manager();
    // Built before the module is initialized, because the reader skips whatever the file already
    // holds; built later, it could miss the first submissions.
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
        TrackAudio audio;
        // An unreadable file ends only its own track. The others still run, but without a record
        // for this one the run cannot return kExitOk.
        if (!read_track_audio(result.file, &audio, &error)) {
            std::fprintf(stderr, "wom-host: %s: %s\n", result.file.c_str(), error.c_str());
            result.outcome = "unreadable";
            result.detail = error;
            tracks.push_back(std::move(result));
            continue;
        }
        result.seconds = audio.seconds;
        TrackProgress progress("track " + std::to_string(result.track) + " " +
                                   std::filesystem::path(result.file).filename().string(),
                               audio.seconds);
        ComPtr<hostkit::HostDisc> disc = host.Disc(disc_key);
        WomWorkOrder* order = nullptr;
        int32_t created = manager.WomCreateWorkOrder(&order, disc.get(), result.track);
        if (created != ZELT_RESULT_OK) {
            result.outcome = "no work";
            // The detail is chosen by the flag, not by the code returned. The flag may also come
            // from the loaded state, not just from the offline option.
            result.detail = host.state().local_cache_flags & ZELT_LOCAL_CACHE_OFFLINE
                                ? "the host is offline"
                                : "nothing requested for this track";
        } else {
            feed_track(manager, order, audio, &progress, &result);
        }
        // Reads result.outcome, so it has to come before the move below.
        progress.Finish(result.outcome);
        tracks.push_back(std::move(result));
    }

    // Uploads happen on the module's own thread, so they are given their time before it is shut
    // down.
    wait_for_uploads(&log, options.wait_seconds);
    (void)manager.WomShutdown();  // 0 with the manager WomInitialize made
    // Takes in lines written since the last poll, the shutdown included, which may still change a
    // record's state.
    log.Poll();
    // The module stored the changed cache list back into the host; keep it for the next run.
    host.state().local_cache_flags = saved_flags;
    // A failed save is reported but does not change the exit code, which depends on the
    // submissions alone.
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
    return all ? kExitOk : kExitFailed;
}
