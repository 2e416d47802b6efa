// The one door tests have into the manager's state and its inner steps.
#pragma once

#include "log/diagnostics_log.h"
#include "manager/work_order_entry.h"
#include "manager/work_order_manager.h"

struct WorkOrderManagerTestPeer {
    static const PluginList* plugins(const CWorkOrderManager& m) { return m.plugins_; }
    static bool offline(const CWorkOrderManager& m) { return m.offline_; }
    static bool cache_changed(const CWorkOrderManager& m) { return m.cache_changed_; }
    static bool holds_list(const CWorkOrderManager& m) { return static_cast<bool>(m.cache_list_); }
    static BSTR disc_key(const CWorkOrderManager& m) { return m.current_disc_key_.get(); }
    static int32_t last_track(const CWorkOrderManager& m) { return m.last_track_; }
    static const char* override_url(const CWorkOrderManager& m) { return m.override_url_; }
    static SubmissionQueue* queue(const CWorkOrderManager& m) { return m.queue_; }
    static DiagnosticsLog* log(const CWorkOrderManager& m) { return m.log_; }

    static int32_t produce(CWorkOrderManager& m, WorkOrderEntry* entry) {
        return m.ProduceSubmission(entry);
    }
    static bool load_cache_list(CWorkOrderManager& m, IHostDisc* disc, bool expire) {
        return m.LoadCacheList(disc, expire);
    }
    static void read_options(CWorkOrderManager& m) { m.ReadOptions(); }
};
