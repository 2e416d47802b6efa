// The entries of the "workordermanager", "workordermanager2" and "workordermanager3" tables. They
// hold the module's one CWorkOrderManager in a process-wide pointer: empty until WomInitialize
// succeeds, emptied by WomShutdown. Every entry answers a failure of the manager or the host,
// exhausted memory included, with ZELT_RESULT_FAILED; nothing leaves them in any other way. Calls
// come from one host thread at a time.
#pragma once

#include <cstdint>

#include "platform/checked.h"
#include "zelt/module.h"

WOM_WUR int32_t ZELT_CALL WomInitialize(IHostControl* host, const char* plugin_directory);
/* Makes and starts the manager with host (the manager keeps a reference) and the plug-in
   directory in UTF-8. -1 for a null host or a null or empty directory; 1 when a manager exists
   already (nothing else happens); -1 when the directory does not convert or does not exist, or
   the manager does not start (no manager is left then); 0 started. */

WOM_WUR int32_t ZELT_CALL WomShutdown();
/* 1 with no manager; else destroys it (cache stored back, worker stopped) and returns 0. */

WOM_WUR int32_t ZELT_CALL WomCreateWorkOrder(WomWorkOrder** work_order, IHostDisc* disc,
                                             int32_t track);
/* -1 with no manager, a null work_order or disc, or track 0; 1 when the track has no work
   (*work_order untouched); 0 with the new work order in *work_order, owned by the module and
   given back through WomEndWorkOrder or WomFreeWorkOrder. */

WOM_WUR int32_t ZELT_CALL WomWriteData(WomWorkOrder* work_order, const void* data, int32_t size);
/* -1 with no manager, a null work order or data, or a negative size; else the feed result:
   1 every fingerprint complete, 0 more data wanted, -1 a generator failed. */

WOM_WUR int32_t ZELT_CALL WomEndWorkOrder(WomWorkOrder* work_order);
/* -1 with no manager or a null work order; else 0 after finishing the track and releasing the
   work order, which the host must not use again. */

WOM_WUR int32_t ZELT_CALL WomFreeWorkOrder(WomWorkOrder* work_order);
/* -1 with no manager or a null work order; else 0 after releasing the work order unfinished. */

WOM_WUR int32_t ZELT_CALL WomSetPluginAlways(const char* plugin_path, int32_t flag);
/* -1 with no manager, or a null, empty or unconvertible path (UTF-8); else 0 set, 7 no plug-in
   has that path, 9 no plug-in was found at start. Any nonzero flag counts as 1. */

WOM_WUR int32_t ZELT_CALL WomSetSubmissionObserver(ZeltSubmissionObserverFn observer,
                                                   void* context);
/* -1 with no manager; else 0 once observer (null: none) is the one told what becomes of each
   submission, the one it replaced never to be called again. */

WOM_WUR int32_t ZELT_CALL WomWaitForUploads(uint32_t timeout_ms);
/* -1 with no manager; else 0 once nothing is queued or under way, 1 when timeout_ms passed
   first. */
