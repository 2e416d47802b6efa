/*
 * Puts plain C functions in front of a single manager object: an entry checks its arguments, turns
 * the opaque work-order handle back into the manager's own entry pointer, calls the manager and
 * answers with a result code. The work-order and plug-in calls run inside guarded, while
 * WomInitialize has a catch of its own because it must also drop a half-made manager. The shared
 * state is g_manager, and a null there is how the other entries know that no start has succeeded
 * or that WomShutdown has run. No lock covers it, so calls must not overlap.
 */
#include "module/module_entries.h"

#include <memory>

#include "manager/work_order_manager.h"
#include "platform/text.h"

namespace {

// The module's one manager; only the host's thread touches it.
CWorkOrderManager* g_manager = nullptr;

// A converted text from text_utf8_to_wide, given back with text_free however the scope ends.
struct WideTextFree {
    // text_free takes the address of a pointer, so it gets this by-value copy's. unique_ptr does
    // not call its deleter for null, so a failed conversion frees nothing.
    void operator()(char16_t* text) const { text_free(&text); }
};
using WideText = std::unique_ptr<char16_t, WideTextFree>;

// Undoes as_work_order. The handle is the entry's own address under another type, with no lookup,
// so it must come from WomCreateWorkOrder and not have been ended or freed yet.
WorkOrderEntry* as_entry(WomWorkOrder* work_order) {
    return reinterpret_cast<WorkOrderEntry*>(work_order);
}

WomWorkOrder* as_work_order(WorkOrderEntry* first) {
    return reinterpret_cast<WomWorkOrder*>(first);
}

// Deleting null does nothing, so this also suits WomInitialize's catch when Create threw before
// g_manager was assigned.
void destroy_manager() {
    delete g_manager;
    g_manager = nullptr;
}

// Runs a manager operation; an exception from below becomes the entry's failure.
template <typename Operation>
int32_t guarded(Operation operation) {
    // Every return in one lambda must deduce the same type, so a manager result and the
    // ZELT_RESULT codes beside it have to agree.
    try {
        return operation();
    } catch (...) {
        return ZELT_RESULT_FAILED;
    }
}

int32_t initialize(IHostControl* host, const char* plugin_directory) {
    // The one manager of the process lives behind the table's C entries until WomShutdown.
    g_manager = CWorkOrderManager::Create(host).release();
    if (g_manager == nullptr) {
        return ZELT_RESULT_FAILED;
    }
    WideText directory(text_utf8_to_wide(plugin_directory));
    if (!directory || !path_exists(directory.get())) {
        directory.reset();
        destroy_manager();
        return ZELT_RESULT_FAILED;
    }
    // The path is only lent: it is freed on the next line whether or not the start succeeded, so
    // the manager must copy what it wants to keep.
    bool started = g_manager->Initialize(directory.get());
    directory.reset();
    if (!started) {
        destroy_manager();
        return ZELT_RESULT_FAILED;
    }
    return ZELT_RESULT_OK;
}

}  // namespace

int32_t ZELT_CALL WomInitialize(IHostControl* host, const char* plugin_directory) {
    if (host == nullptr || plugin_directory == nullptr || plugin_directory[0] == 0) {
        return ZELT_RESULT_FAILED;
    }
    if (g_manager != nullptr) {
        return ZELT_RESULT_NOTHING;
    }
    try {
        return initialize(host, plugin_directory);
    } catch (...) {
        // Whatever was made of the manager goes, so a later call can start afresh.
        destroy_manager();
        return ZELT_RESULT_FAILED;
    }
}

int32_t ZELT_CALL WomShutdown() {
    if (g_manager == nullptr) {
        return ZELT_RESULT_NOTHING;
    }
    destroy_manager();
    return ZELT_RESULT_OK;
}

int32_t ZELT_CALL WomCreateWorkOrder(WomWorkOrder** work_order, IHostDisc* disc, int32_t track) {
    // Only track 0 is refused here; a negative number goes on to the manager.
    if (g_manager == nullptr || work_order == nullptr || disc == nullptr || track == 0) {
        return ZELT_RESULT_FAILED;
    }
    return guarded([&] {
        WorkOrderEntry* first = g_manager->CreateWorkOrder(disc, track);
        if (first == nullptr) {
            return ZELT_RESULT_NOTHING;
        }
        *work_order = as_work_order(first);
        return ZELT_RESULT_OK;
    });
}

int32_t ZELT_CALL WomWriteData(WomWorkOrder* work_order, const void* data, int32_t size) {
    // A size of 0 passes this check and reaches Feed, but data must be non-null even then.
    if (g_manager == nullptr || work_order == nullptr || data == nullptr || size < 0) {
        return ZELT_RESULT_FAILED;
    }
    return guarded([&] { return g_manager->Feed(as_entry(work_order), data, size); });
}

int32_t ZELT_CALL WomEndWorkOrder(WomWorkOrder* work_order) {
    if (g_manager == nullptr || work_order == nullptr) {
        return ZELT_RESULT_FAILED;
    }
    return guarded([&] { return g_manager->End(as_entry(work_order)); });
}

int32_t ZELT_CALL WomFreeWorkOrder(WomWorkOrder* work_order) {
    if (g_manager == nullptr || work_order == nullptr) {
        return ZELT_RESULT_FAILED;
    }
    return guarded([&] { return g_manager->Free(as_entry(work_order)); });
}

int32_t ZELT_CALL WomSetPluginAlways(const char* plugin_path, int32_t flag) {
    if (g_manager == nullptr || plugin_path == nullptr || plugin_path[0] == 0) {
        return ZELT_RESULT_FAILED;
    }
    return guarded([&] {
        WideText path(text_utf8_to_wide(plugin_path));
        if (!path) {
            return ZELT_RESULT_FAILED;
        }
        return g_manager->SetPluginAlways(path.get(), flag != 0 ? 1 : 0);
    });
}

int32_t ZELT_CALL WomSetSubmissionObserver(ZeltSubmissionObserverFn observer, void* context) {
    if (g_manager == nullptr) {
        return ZELT_RESULT_FAILED;
    }
    g_manager->SetSubmissionObserver(observer, context);
    return ZELT_RESULT_OK;
}

int32_t ZELT_CALL WomWaitForUploads(uint32_t timeout_ms) {
    if (g_manager == nullptr) {
        return ZELT_RESULT_FAILED;
    }
    return g_manager->WaitForUploads(timeout_ms) ? ZELT_RESULT_OK : ZELT_RESULT_NOTHING;
}
