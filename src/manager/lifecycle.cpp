// Making, starting and ending the manager.
#include <new>

#include "log/diagnostics_log.h"
#include "manager/host_calls.h"
#include "manager/manager_constants.h"
#include "manager/work_order_manager.h"
#include "platform/numbers.h"
#include "platform/os/time.h"
#include "platform/strings.h"
#include "platform/text.h"
#include "queue/submission_queue.h"
#include "queue/submission_worker.h"

std::unique_ptr<CWorkOrderManager> CWorkOrderManager::Create(IHostControl* host) {
    std::unique_ptr<CWorkOrderManager> manager(new (std::nothrow) CWorkOrderManager());
    if (manager == nullptr) {
        return nullptr;
    }
    manager->host_ = ComPtr<IHostControl>::Retain(host);
    // The C library's generator of this thread; the protocol draws its idents from it.
    plat_srand(static_cast<uint32_t>(os_time_seconds()));
    // Both held raw: a worker that does not stop in time inherits them (see worker_stop.cpp).
    manager->log_ = DiagnosticsLog::Open().release();
    manager->queue_ = SubmissionQueue::Create(kManagerQueueRoom).release();
    // Without its log or its queue the manager could only fail later; it fails here instead.
    if (manager->log_ == nullptr || manager->queue_ == nullptr) {
        return nullptr;
    }
    return manager;
}

bool CWorkOrderManager::Initialize(const char16_t* directory) {
    if (FAILED(host_get_helper(host_.get(), ZELT_HELPER_LOCAL_CACHE, IID_ILocalCache,
                               &local_cache_))) {
        return false;
    }
    if (!plat_has_text(directory)) {
        return false;
    }
    if (!ScanPlugins(directory)) {
        return false;
    }
    if (log_ == nullptr || !log_->SetDirectory(directory)) {
        return false;
    }
    log_->Write(kLogInfo, u"********************************************");
    log_->Write(kLogInfo, u"Initializing for fingerprints. %ws. %ws.", kManagerNameVersion,
                directory);
    ReadOverrideUrl();
    ReadOptions();
    // A worker that does not start leaves submissions queued until destruction drops them;
    // the host still gets its work orders.
    (void)queue_start_worker(queue_, log_);
    return plugins_ != nullptr && plugins_->size() > 0;
}

CWorkOrderManager::~CWorkOrderManager() {
    disc_.Close(local_cache_.get());
    ReleasePluginRecords();
    bool worker_ended = StopWorker();
    if (log_ != nullptr) {
        log_->Write(kLogInfo, u"Shutting down.");
        log_->Close();
        // A worker still uploading keeps writing through the log (closed now, so it writes
        // nothing); it stays allocated for it, like the queue.
        if (worker_ended) {
            delete log_;
        }
        log_ = nullptr;
    }
    text_free(&override_url_);
    local_cache_.reset();
    host_.reset();
}
