// The module's single working object: the host's control object, the plug-ins found at start,
// the current disc's cache list, the diagnostics log and the submission queue with its worker.
// Everything here runs on the host's thread, one call at a time; only the queue and the log are
// shared with the worker.
#pragma once

#include <cstdint>

#include "zelt/host.h"

struct WorkOrderEntry;

class CWorkOrderManager {
  public:
    // Takes a reference on host; seeds the thread's generator, opens the log and creates the
    // queue. Null only when memory runs out.
    static CWorkOrderManager* Create(IHostControl* host);
    // Stores a changed cache list back, releases the plug-ins, stops the worker (waiting at
    // most 60 s), drains the queue, closes the log and releases the host's objects.
    virtual ~CWorkOrderManager();
    CWorkOrderManager(const CWorkOrderManager&) = delete;
    CWorkOrderManager& operator=(const CWorkOrderManager&) = delete;

    // Finds the plug-ins in directory, points the log there, reads the registry and the host's
    // options and starts the worker. False when the host's local cache is not to be had, the
    // directory is empty or cannot be searched, the log cannot be pointed there, or no plug-in
    // was accepted (the worker may then already run; destruction stops it).
    bool Initialize(const char16_t* directory);

    // The first entry of the track's work order (the caller owns the chain until End or Free),
    // or null when there is no work.
    WorkOrderEntry* CreateWorkOrder(IHostDisc* disc, int32_t track);
    // 1 every entry complete, 0 more data wanted, -1 an entry failed. size bytes of data go to
    // every generator unchanged; completed tracks are produced and queued.
    int32_t Feed(WorkOrderEntry* first, const void* data, int32_t size);
    // Feeds once with no data, then releases the chain. 0.
    int32_t End(WorkOrderEntry* first);
    // Releases the chain without producing anything. 0.
    int32_t Free(WorkOrderEntry* first);
    // 0 set, 7 no plug-in with that path (or a null path), 9 no plug-in list.
    int32_t SetPluginAlways(const char16_t* path, int32_t flag);

  protected:
    CWorkOrderManager() = default;
};
