// Choosing the requests of a track from the current disc's cache list: the matching requests
// with the highest priority among the first ten, then the plug-ins that run for every track.
#include "manager/host_calls.h"
#include "manager/manager_constants.h"
#include "manager/manager_text.h"
#include "manager/work_order_entry.h"
#include "manager/work_order_manager.h"
#include "platform/strings.h"

namespace {

// The entry at index and its request view; false when either is not to be had.
bool get_request(ILocalCacheList* list, int32_t index, ComPtr<ILocalCacheEntry>* entry,
                 ComPtr<IFingerprintRequest>* request) {
    if (FAILED(list->GetEntry(index, entry->out())) || !*entry) {
        return false;
    }
    return SUCCEEDED(entry->As(IID_IFingerprintRequest, request));
}

bool read_generator(IFingerprintRequest* request, BstrHolder* name, BstrHolder* version) {
    return SUCCEEDED(request->GetGeneratorName(name->out())) &&
           SUCCEEDED(request->GetGeneratorVersion(version->out()));
}

}  // namespace

SigGenPlugin* CWorkOrderManager::FindPlugin(const char16_t* name, const char16_t* version) const {
    if (plugins_ == nullptr) {
        return nullptr;
    }
    for (SigGenPlugin* plugin : *plugins_) {
        if (wide_equal_nocase(bstr_chars(plugin->generator_name.get()), name) &&
            wide_equal_nocase(bstr_chars(plugin->generator_version.get()), version)) {
            return plugin;
        }
    }
    return nullptr;
}

uint32_t CWorkOrderManager::FindCandidates(ILocalCacheList* list, int32_t track, int32_t count,
                                           int32_t* indexes) {
    uint32_t found = 0;
    for (int32_t index = 1; index <= count && found < kMaxCandidates; ++index) {
        ComPtr<ILocalCacheEntry> entry;
        ComPtr<IFingerprintRequest> request;
        if (!get_request(list, index, &entry, &request)) {
            continue;
        }
        int32_t request_track = 0;
        if (FAILED(request->GetTrackNumber(&request_track)) || request_track == 0 ||
            request_track != track) {
            continue;
        }
        BstrHolder name;
        BstrHolder version;
        if (read_generator(request.get(), &name, &version) &&
            FindPlugin(bstr_chars(name.get()), bstr_chars(version.get())) != nullptr) {
            indexes[found++] = index;
        }
    }
    return found;
}

bool CWorkOrderManager::SelectRequests(IHostDisc* disc, int32_t track, RequestList* requests) {
    // Every disc offers its status; one that does not is no disc to work on.
    ComPtr<IHostDisc> disc_ref = ComPtr<IHostDisc>::Retain(disc);
    ComPtr<IHostDiscStatus> status;
    if (FAILED(disc_ref.As(IID_IHostDiscStatus, &status))) {
        return false;
    }
    int32_t skip = 0;
    if (SUCCEEDED(status->GetSkipFlag(&skip)) && skip != 0) {
        return false;
    }
    BstrHolder disc_key;
    if (FAILED(disc->GetDiscKey(disc_key.out())) || !plat_has_text(bstr_chars(disc_key.get()))) {
        return false;
    }
    disc_.LeaveOtherDisc(local_cache_.get(), disc_key.get());
    if (disc_.Repeats(disc_key.get(), track)) {
        return false;
    }
    ILocalCacheList* list = disc_.Hold(local_cache_.get(), disc);
    if (list == nullptr) {
        return false;
    }
    ComPtr<IHostCounter> counter;
    int32_t host_count = 0;
    if (SUCCEEDED(host_get_helper(host_.get(), ZELT_HELPER_COUNTER, IID_IHostCounter, &counter)) &&
        SUCCEEDED(counter->GetCount(&host_count)) && host_count > kCounterNoWorkAbove) {
        return false;
    }
    int32_t count = 0;
    if (FAILED(list->GetCount(&count)) || count < 1) {
        return false;
    }

    int32_t candidates[kMaxCandidates];
    uint32_t candidate_count = FindCandidates(list, track, count, candidates);
    if (candidate_count == 0) {
        return false;
    }

    // Keep the candidates of the highest priority, in list order.
    int32_t kept[kMaxCandidates];
    uint32_t kept_count = 0;
    int32_t best = 0;
    for (uint32_t i = 0; i < candidate_count; ++i) {
        ComPtr<ILocalCacheEntry> entry;
        ComPtr<IFingerprintRequest> request;
        int32_t priority = 0;
        if (!get_request(list, candidates[i], &entry, &request) ||
            FAILED(entry->GetPriority(&priority))) {
            continue;
        }
        if (kept_count == 0 || priority > best) {
            best = priority;
            kept_count = 0;
        } else if (priority < best) {
            continue;
        }
        kept[kept_count++] = candidates[i];
    }
    if (kept_count == 0) {
        return false;
    }

    for (uint32_t i = 0; i < kept_count; ++i) {
        ComPtr<ILocalCacheEntry> entry;
        ComPtr<IFingerprintRequest> request;
        BstrHolder name;
        BstrHolder version;
        if (!get_request(list, kept[i], &entry, &request) ||
            !read_generator(request.get(), &name, &version)) {
            return false;
        }
        SigGenPlugin* plugin = FindPlugin(bstr_chars(name.get()), bstr_chars(version.get()));
        if (plugin == nullptr) {
            return false;
        }
        BstrHolder work_order_id;
        BstrHolder parameters;
        // Without its id the request could never be taken off the list once served.
        if (FAILED(entry->GetWorkOrderId(work_order_id.out()))) {
            return false;
        }
        // A request without parameters runs with none.
        (void)request->GetParameters(parameters.out());
        if (!requests->Add(plugin, work_order_id.release(), parameters.release())) {
            return false;
        }
    }
    disc_.MarkTrack(track);
    return true;
}

void CWorkOrderManager::AddEveryTrackPlugins(RequestList* requests) {
    if (plugins_ == nullptr) {
        return;
    }
    for (SigGenPlugin* plugin : *plugins_) {
        if (plugin->always != 1) {
            continue;
        }
        bool requested = false;
        for (const WorkRequest& request : *requests) {
            requested =
                requested || wide_equal_nocase(request.plugin->library_path, plugin->library_path);
        }
        // Short of memory the plug-in sits this work order out.
        if (!requested) {
            (void)requests->Add(plugin, nullptr, nullptr);
        }
    }
}
