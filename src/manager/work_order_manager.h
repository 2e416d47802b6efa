// The module's single working object: the host's control object, the plug-ins found at start,
// the current disc (disc_state.h), the diagnostics log and the submission queue with its worker.
// Everything here runs on the host's thread, one call at a time; only the queue and the log are
// shared with the worker.
#pragma once

#include <cstdint>
#include <memory>

#include "manager/disc_state.h"
#include "manager/sig_gen_plugin.h"
#include "platform/checked.h"
#include "platform/com/bstr_holder.h"
#include "platform/com/com_ptr.h"
#include "platform/plat_block.h"
#include "zelt/host.h"
#include "zelt/module.h"

struct WorkOrderEntry;
class RequestList;
struct WorkRequest;
class DiagnosticsLog;
class SubmissionQueue;

class CWorkOrderManager : public PlatBlock {
  public:
    static std::unique_ptr<CWorkOrderManager> Create(IHostControl* host);
    /* Takes a reference on host; seeds the thread's generator, opens the log and creates the
       queue. Null only when memory runs out. */

    virtual ~CWorkOrderManager();
    /* Stores a changed cache list back, releases the plug-ins, stops the worker (waiting at
       most 60 s), drains the queue, closes the log and releases the host's objects. */

    CWorkOrderManager(const CWorkOrderManager&) = delete;
    CWorkOrderManager& operator=(const CWorkOrderManager&) = delete;

    bool Initialize(const char16_t* directory);
    /* Finds the plug-ins in directory, points the log there, reads the registry and the host's
       options and starts the worker. False when the host's local cache is not to be had, the
       directory is empty or cannot be searched, the log cannot be pointed there, or no plug-in
       was accepted (the worker may then already run; destruction stops it). */

    WorkOrderEntry* CreateWorkOrder(IHostDisc* disc, int32_t track);
    /* The first entry of the track's work order (the caller owns the chain until End or Free),
       or null when there is no work. */
    WOM_WUR int32_t Feed(WorkOrderEntry* first, const void* data, int32_t size);
    /* 1 every entry complete, 0 more data wanted, -1 an entry failed. size bytes of data go to
       every generator unchanged; completed tracks are produced and queued. */
    WOM_WUR int32_t End(WorkOrderEntry* first);
    /* Feeds once with no data, then releases the chain. 0. */
    WOM_WUR int32_t Free(WorkOrderEntry* first);
    /* Releases the chain without producing anything. 0. */
    WOM_WUR int32_t SetPluginAlways(const char16_t* path, int32_t flag);
    /* 0 set, 7 no plug-in with that path (or a null path), 9 no plug-in list. */
    void SetSubmissionObserver(ZeltSubmissionObserverFn observer, void* context);
    /* Makes observer (null: none) the one told what becomes of each submission; once this has
       returned the one it replaced is never called again. Destruction removes it. */
    bool WaitForUploads(uint32_t timeout_ms);
    /* True once nothing is queued or under way, false when timeout_ms passed first. */

  private:
    CWorkOrderManager() = default;

    // Tests reach the steps below through this one door.
    friend struct WorkOrderManagerTestPeer;

    bool ScanPlugins(const char16_t* directory);
    /* Plug-in scan: false when the directory cannot be searched (or the pattern is too long);
       accepted plug-ins are appended to plugins_. */
    bool ScanOne(const char16_t* path);
    /* Checks one library found by the scan and records it; false only when the list cannot be
       made, which ends the scan. */
    void ReleasePluginRecords();
    /* Deletes every plug-in record and the list; plugins_ is null afterwards. */

    void ReadOptions();
    /* Host options: sets offline_ from the local cache flags, logging a failure. */
    void ReadOverrideUrl();
    /* The registry's override URL, when set as a non-empty string, into override_url_; otherwise it
       stays as it was. */

    bool SelectRequests(IHostDisc* disc, int32_t track, RequestList* requests);
    /* The requests of the disc's cache list for the track, by priority; false when there are
       none. */
    uint32_t FindCandidates(ILocalCacheList* list, int32_t track, int32_t count, int32_t* indexes);
    /* The list's candidates for the track (indexes from 1) into indexes; their count. */
    void AddEveryTrackPlugins(RequestList* requests);
    /* Appends the every-track plug-ins not already requested. */
    SigGenPlugin* FindPlugin(const char16_t* name, const char16_t* version) const;
    /* The first recorded plug-in with that name and version (letter case aside), or null. */
    WorkOrderEntry* MakeEntry(IHostDisc* disc, int32_t track, const WorkRequest& request);
    /* One entry for the request, or null when it cannot be made (nothing is then held). */

    WOM_WUR int32_t ProduceSubmission(WorkOrderEntry* entry);
    /* Builds and queues the submission of an entry whose generator completed; releases the
       generator. -1 when the entry has none, else 0. */

    bool StopWorker();
    /* Stops the worker and disposes of the queue; false when the worker did not end in time. */

    DiscState disc_;
    PluginList* plugins_ = nullptr;  // absent until the first plug-in is accepted
    ComPtr<IHostControl> host_;
    ComPtr<ILocalCache> local_cache_;
    DiagnosticsLog* log_ = nullptr;
    char* override_url_ = nullptr;  // UTF-8, released with text_free
    SubmissionQueue* queue_ = nullptr;
    bool offline_ = false;  // the local-cache switch: no work while set
};

#ifdef WOM_TEST_HOOKS
void manager_test_set_stop_wait_ms(uint32_t milliseconds);
/* Destruction waits at most milliseconds for the worker from now on (kWorkerStopWaitMs again
   when given that), so a stuck worker can be shown without sitting out the full minute. */
uint32_t manager_test_release_kept();
/* Frees the queues and logs left to workers that did not stop in time, once no worker runs any
   more (their queued jobs are destroyed first); how many were freed, 0 while a worker runs. */
#endif
