// Turning a completed track into a TrackSubmit with everything its upload needs from the host,
// and handing it to the queue.
#include <new>

#include "log/diagnostics_log.h"
#include "manager/host_calls.h"
#include "manager/manager_constants.h"
#include "manager/manager_text.h"
#include "manager/submit_ident.h"
#include "manager/work_order_entry.h"
#include "manager/work_order_manager.h"
#include "platform/memory.h"
#include "platform/plat_ptr.h"
#include "platform/strings.h"
#include "platform/text.h"
#include "queue/submission_queue.h"
#include "submit/submit_results.h"
#include "submit/track_submit.h"

namespace {

// The generator's fingerprint text into *data (owned), *size bytes; false when it has none.
bool take_fingerprint_data(const WorkOrderEntry& entry, PlatPtr<uint8_t>* data, uint32_t* size) {
    *size = 0;
    if (entry.siggen->DataSize(entry.generator, size, 0) != 0 || *size == 0) {
        return false;
    }
    data->reset(static_cast<uint8_t*>(plat_alloc(*size)));
    if (!*data) {
        return false;
    }
    // A copy that fails leaves the buffer as it was allocated; those bytes are not the
    // generator's and must not travel to the service.
    return entry.siggen->CopyData(entry.generator, data->get(), *size, 0) == 0;
}

// The client name the service sees: the host's, then the module's.
BSTR build_client_name(IHostControl* host) {
    BstrHolder host_name;
    // Without the host's name the module's own still says who sends.
    (void)host->GetClientName(host_name.out());
    return bstr_concat(bstr_chars(host_name.get()), u" : ", kManagerNameVersion);
}

// Fills the submission from the host and the entry; false when a step that must succeed did
// not, which ends the production of this track.
bool fill_submission(TrackSubmit* submit, IHostControl* host, IHostHelper* helper,
                     const char* override_url, const WorkOrderEntry& entry, const uint8_t* data,
                     uint32_t size) {
    if (submit->Create(kTrackSubmitVersion) != kSubmitOk) {
        return false;
    }
    if (helper != nullptr) {
        BstrHolder ident;
        BstrHolder tag;
        if (SUCCEEDED(helper->GetUserIdentity(ident.out(), tag.out())) &&
            submit->SetUserValidation(bstr_chars(ident.get()), bstr_chars(tag.get())) !=
                kSubmitOk) {
            return false;
        }
        BstrHolder client_name(build_client_name(host));
        BstrHolder client_ident;
        BstrHolder client_tag;
        BstrHolder unused;
        if (SUCCEEDED(
                helper->GetClientIdentity(client_ident.out(), client_tag.out(), unused.out())) &&
            submit->SetClientInfo(bstr_chars(client_ident.get()), bstr_chars(client_tag.get()),
                                  bstr_chars(client_name.get()),
                                  kManagerClientVersion) != kSubmitOk) {
            return false;
        }
    }
    ComPtr<IHostOptions> options;
    if (SUCCEEDED(host_get_options(host, &options))) {
        BstrHolder proxy_host;
        int32_t proxy_port = 0;
        // Unread values leave no proxy, or port 0; a port from a failed call is not the host's.
        (void)options->GetProxyHost(proxy_host.out());
        if (FAILED(options->GetProxyPort(&proxy_port))) {
            proxy_port = 0;
        }
        if (plat_has_text(bstr_chars(proxy_host.get()))) {
            BstrHolder user;
            BstrHolder password;
            ComPtr<IHostProxyCredentials> credentials;
            if (helper != nullptr && SUCCEEDED(ComPtr<IHostHelper>::Retain(helper).As(
                                         IID_IHostProxyCredentials, &credentials))) {
                (void)credentials->GetProxyUser(user.out());
                (void)credentials->GetProxyPassword(password.out());
            }
            // Always 0: it only keeps the texts.
            (void)submit->SetProxyInfo(bstr_chars(proxy_host.get()), proxy_port,
                                       bstr_chars(user.get()), bstr_chars(password.get()));
            // The host's copy is ours to free; the submission keeps its own.
            if (password) {
                plat_mem_wipe(password.get(), SysStringByteLen(password.get()));
            }
        }
    }
    if (override_url != nullptr && override_url[0] != 0 &&
        submit->SetOverrideUrl(override_url) != kSubmitOk) {
        return false;
    }
    // A track the service cannot place on a disc is never submitted.
    if (submit->AddMediaIdentifiers(nullptr, bstr_chars(entry.mui.get()),
                                    bstr_chars(entry.media_id.get())) != kSubmitOk) {
        return false;
    }
    if (submit->AddFingerprintData(entry.track, kFingerprintDataKind, data, size) != kSubmitOk) {
        return false;
    }
    BstrHolder ident(make_submit_ident(bstr_chars(entry.work_order_id.get())));
    // Always 0; without an ident (short of memory) the service still takes the submission.
    (void)submit->SetSubmitIdent(bstr_chars(ident.get()));
    return true;
}

}  // namespace

int32_t CWorkOrderManager::ProduceSubmission(WorkOrderEntry* entry) {
    if (entry == nullptr || entry->generator == nullptr || entry->siggen == nullptr) {
        return kProduceNoGenerator;
    }
    PlatPtr<uint8_t> data;
    uint32_t size = 0;
    if (take_fingerprint_data(*entry, &data, &size)) {
        TempText<char16_t> generator = text_ansi_to_wide(entry->siggen->GeneratorName());
        log_->Write(kLogInfo, u"******");
        log_->Write(kLogInfo, u"Building track submit for track %d's %ws data.", entry->track,
                    generator.get());

        ComPtr<IHostHelper> helper;
        HRESULT hr = host_get_helper(host_.get(), ZELT_HELPER_IDENTITY, IID_IHostHelper, &helper);
        if (FAILED(hr)) {
            log_->Write(kLogError, u"Failed to get helper (0x%X)", static_cast<uint32_t>(hr));
        }
        auto* submit = new (std::nothrow) TrackSubmit(log_);
        if (submit != nullptr && fill_submission(submit, host_.get(), helper.get(), override_url_,
                                                 *entry, data.get(), size)) {
            if (queue_ != nullptr && queue_->Push(submit) == kQueueOk) {
                submit = nullptr;  // the queue's now
                // A missed wake-up only delays the upload to the next signal.
                (void)queue_->Signal();
                // Only a queued submission serves the request; a refused one stays on the
                // list, so the track is fingerprinted again later.
                disc_.RemoveServed(entry->work_order_id.get(), entry->track);
            } else {
                log_->Write(kLogWarning,
                            u"Track submit for track %d not queued; its request stays.",
                            entry->track);
            }
        }
        delete submit;
    }
    data.reset();
    (void)entry->siggen->ReleaseGenerator(&entry->generator, 0);  // nothing to report
    entry->generator = nullptr;
    return kProduceDone;
}
