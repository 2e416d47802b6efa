// The one door tests have into the manager: what they observe of its state (the plug-ins it
// accepted, the offline switch, the current disc, the override URL, its queue and log) and the
// steps they drive one at a time.
#pragma once

#include "log/diagnostics_log.h"
#include "manager/disc_state.h"
#include "manager/work_order_entry.h"
#include "manager/work_order_manager.h"

struct WorkOrderManagerTestPeer {
    static const PluginList* plugins(const CWorkOrderManager& m) { return m.plugins_; }
    static bool offline(const CWorkOrderManager& m) { return m.offline_; }
    static const DiscState& disc(const CWorkOrderManager& m) { return m.disc_; }
    static const char* override_url(const CWorkOrderManager& m) { return m.override_url_; }
    static SubmissionQueue* queue(const CWorkOrderManager& m) { return m.queue_; }
    static DiagnosticsLog* log(const CWorkOrderManager& m) { return m.log_; }

    static int32_t produce(CWorkOrderManager& m, WorkOrderEntry* entry) {
        return m.ProduceSubmission(entry);
    }
    static bool load_cache_list(CWorkOrderManager& m, IHostDisc* disc, bool expire) {
        return m.disc_.Load(m.local_cache_.get(), disc, expire);
    }
};
