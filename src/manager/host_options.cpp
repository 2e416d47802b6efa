// The host's options: the local-cache switch.
#include "log/diagnostics_log.h"
#include "manager/host_calls.h"
#include "manager/work_order_manager.h"

void CWorkOrderManager::ReadOptions() {
    ComPtr<IHostOptions> options;
    HRESULT hr = host_get_options(host_.get(), &options);
    if (FAILED(hr)) {
        log_->Write(kLogError, u"Failed to get options (0x%X).", static_cast<uint32_t>(hr));
        return;
    }
    uint32_t flags = 0;
    hr = options->GetLocalCacheFlags(&flags);
    if (FAILED(hr)) {
        log_->Write(kLogError, u"Failed to get local cache flags (0x%X).",
                    static_cast<uint32_t>(hr));
        return;
    }
    offline_ = (flags & ZELT_LOCAL_CACHE_OFFLINE) != 0;
}
