// The life of a work order: made for one track, fed the track's audio, then ended (complete
// tracks are submitted) or freed.
#include "log/diagnostics_log.h"
#include "manager/manager_constants.h"
#include "manager/work_order_entry.h"
#include "manager/work_order_manager.h"
#include "platform/strings.h"
#include "platform/text.h"
#include "zelt/module.h"

namespace {

// A text for a plug-in: null stays null, anything else in the ANSI code page.
TempText<char> for_plugin(const char16_t* text) {
    return text == nullptr ? TempText<char>() : text_wide_to_ansi(text);
}

// Gives back what each entry holds in the plug-ins, then the entries themselves.
void release_chain(WorkOrderEntry* first) {
    for (WorkOrderEntry* entry = first; entry != nullptr; entry = entry->next) {
        if (entry->siggen != nullptr && entry->generator != nullptr) {
            (void)entry->siggen->ReleaseGenerator(&entry->generator, 0);  // nothing to report
            entry->generator = nullptr;
        }
        if (entry->workorder != nullptr && entry->work_order != nullptr) {
            (void)entry->workorder->ReleaseWorkOrder(entry->work_order);  // likewise
            entry->work_order = nullptr;
        }
        // Each entry holds one load of its library; the tables of a library several entries
        // share stay valid until the last of them is released.
        if (entry->siggen != nullptr && entry->siggen->header.module_handle != nullptr) {
            (void)os_library_unload(static_cast<OsLibrary>(entry->siggen->header.module_handle));
        }
    }
    while (first != nullptr) {
        WorkOrderEntry* next = first->next;
        delete first;
        first = next;
    }
}

}  // namespace

WorkOrderEntry* CWorkOrderManager::CreateWorkOrder(IHostDisc* disc, int32_t track) {
    if (disc == nullptr) {
        return nullptr;
    }
    ReadOptions();
    if (offline_) {
        log_->Write(kLogInfo, u"Staying offline, no work to do for track %d.", track);
        return nullptr;
    }
    RequestList requests;
    if (!SelectRequests(disc, track, &requests)) {
        requests.Clear();
    }
    AddEveryTrackPlugins(&requests);

    WorkOrderEntry* first = nullptr;
    WorkOrderEntry** link = &first;
    for (const WorkRequest& request : requests) {
        WorkOrderEntry* entry = MakeEntry(disc, track, request);
        if (entry != nullptr) {
            *link = entry;
            link = &entry->next;
        }
    }
    return first;
}

WorkOrderEntry* CWorkOrderManager::MakeEntry(IHostDisc* disc, int32_t track,
                                             const WorkRequest& request) {
    const SigGenPlugin& plugin = *request.plugin;
    OpenPlugin open;
    if (!plugin_open(plugin, &open)) {
        return nullptr;
    }
    auto* entry = new (std::nothrow) WorkOrderEntry();
    if (entry != nullptr && request.work_order_id != nullptr) {
        entry->work_order_id.reset(SysAllocString(bstr_chars(request.work_order_id)));
        if (!entry->work_order_id) {
            delete entry;
            entry = nullptr;
        }
    }
    if (entry == nullptr) {
        (void)os_library_unload(open.library);  // the load taken for this entry
        return nullptr;
    }
    entry->siggen = open.siggen;
    entry->workorder = open.workorder;
    entry->track = track;
    // Missing identifiers are the production's concern: such a track is never submitted.
    (void)disc->GetMediaId(entry->media_id.out());
    (void)disc->GetMui(entry->mui.out());

    TempText<char> parameters = for_plugin(bstr_chars(request.parameters));
    bool made = open.siggen->CreateGenerator(kAudioChannels, kAudioSampleRate, kAudioBitsPerSample,
                                             parameters.get(), &entry->generator, 0) == 0;
    if (made && open.workorder->CreateWorkOrder(&entry->work_order, entry->generator) != 0) {
        (void)open.siggen->ReleaseGenerator(&entry->generator, 0);  // nothing to report
        made = false;
    }
    if (!made) {
        entry->generator = nullptr;
        entry->work_order = nullptr;
        delete entry;
        (void)os_library_unload(open.library);
        return nullptr;
    }
    TempText<char> name = for_plugin(bstr_chars(plugin.generator_name.get()));
    TempText<char> version = for_plugin(bstr_chars(plugin.generator_version.get()));
    TempText<char> work_order_id = for_plugin(bstr_chars(request.work_order_id));
    // The plug-in's own record of the work order; what it answers changes nothing here.
    (void)open.workorder->DescribeWorkOrder(entry->work_order, name.get(), version.get(),
                                            work_order_id.get(), parameters.get());
    open.siggen->header.module_handle = open.library;
    return entry;
}

int32_t CWorkOrderManager::Feed(WorkOrderEntry* first, const void* data, int32_t size) {
    bool completed = false;
    bool wants_more = false;
    bool failed = false;
    for (WorkOrderEntry* entry = first; entry != nullptr; entry = entry->next) {
        if (entry->generator == nullptr || entry->siggen == nullptr) {
            continue;
        }
        int32_t result = entry->siggen->ProcessAudio(entry->generator, data, size, 0);
        if (result == ZELT_PROCESS_COMPLETE) {
            if (plat_has_text(bstr_chars(entry->work_order_id.get()))) {
                // Production always answers 0 here: the entry has its generator.
                (void)ProduceSubmission(entry);
            }
            completed = true;
        } else if (result == ZELT_PROCESS_MORE) {
            wants_more = true;
        } else {
            failed = true;
        }
    }
    if (completed && !wants_more) {
        return ZELT_FEED_COMPLETE;
    }
    return failed ? ZELT_FEED_FAILED : ZELT_FEED_MORE;
}

int32_t CWorkOrderManager::End(WorkOrderEntry* first) {
    // The end of the track: generators that still wait for audio finish now.
    (void)Feed(first, nullptr, 0);
    release_chain(first);
    return ZELT_RESULT_OK;
}

int32_t CWorkOrderManager::Free(WorkOrderEntry* first) {
    // The track was not handled, so the next work order for it selects its requests again.
    disc_.MarkTrack(0);
    release_chain(first);
    return ZELT_RESULT_OK;
}
