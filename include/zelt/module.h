/* The work order manager module as a host sees it: one exported function,
 * ZELTModuleQueryInterface, that hands out function tables by name. Plain C; the host objects
 * the tables take are declared in zelt/host.h, which a host that creates work orders needs too.
 *
 * Layout: integer fields are 32-bit, pointer and function fields pointer-sized, natural
 * alignment; on a 32-bit build the offsets are those in the comments. Every table entry returns
 * a signed 32-bit result (ZELT_RESULT_*) and never lets a failure escape in any other way.
 * Calls come from one host thread at a time.
 */
#ifndef ZELT_MODULE_H
#define ZELT_MODULE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define ZELT_CALL __cdecl
#define ZELT_EXPORT __declspec(dllexport)
#else
#define ZELT_CALL
#define ZELT_EXPORT __attribute__((visibility("default")))
#endif

/* The host objects by their struct tags: the typedef names are zelt/host.h's, and C99 allows a
 * typedef only once. */
struct IHostControl;
struct IHostDisc;

/* Names the query function answers, compared without regard to case. */
#define ZELT_BASE_INTERFACE "ZELTModuleInterface"
#define ZELT_WORK_ORDER_MANAGER_INTERFACE "workordermanager"
#define ZELT_WORK_ORDER_MANAGER2_INTERFACE "workordermanager2"
/* and ZELT_WORK_ORDER_MANAGER3_INTERFACE, below */

/* Results of the table entries. */
#define ZELT_RESULT_FAILED (-1) /* bad argument, no manager, or failure */
#define ZELT_RESULT_OK 0
#define ZELT_RESULT_NOTHING 1    /* nothing to do; or a manager is already (or not) there */
#define ZELT_RESULT_NO_PLUGIN 7  /* WomSetPluginAlways: no plug-in has that path */
#define ZELT_RESULT_NO_PLUGINS 9 /* WomSetPluginAlways: no plug-in was found at start */

/* WomWriteData: what the work order's generators want. */
#define ZELT_FEED_COMPLETE 1  /* every fingerprint is complete */
#define ZELT_FEED_MORE 0      /* more audio wanted */
#define ZELT_FEED_FAILED (-1) /* a generator failed */

#define ZELT_TABLE_REVISION 1
#define ZELT_TABLE_VERSION 0x10000

typedef int32_t(ZELT_CALL* ZeltModuleStartFn)(int32_t argument);
typedef int32_t(ZELT_CALL* ZeltModuleStopFn)(void);

/* The leading fields of every table, the module's and its plug-ins' alike (28 bytes on 32-bit). */
typedef struct ModuleInterfaceHeader {
    void* module_handle;           /*  0: a loader may keep the library handle here; 0 as given */
    const char* id_name;           /*  4: the table's ID name */
    int32_t table_revision;        /*  8: ZELT_TABLE_REVISION */
    int32_t version;               /* 12: ZELT_TABLE_VERSION */
    int32_t reserved;              /* 16 */
    ZeltModuleStartFn ModuleStart; /* 20: returns nonzero when ready */
    ZeltModuleStopFn ModuleStop;   /* 24 */
} ModuleInterfaceHeader;

/* A work order: what WomCreateWorkOrder stores, passed back unchanged until WomEndWorkOrder or
 * WomFreeWorkOrder. */
typedef struct WomWorkOrder WomWorkOrder;

/* Table "workordermanager" (64 bytes on 32-bit). */
typedef struct WorkOrderManagerInterface {
    ModuleInterfaceHeader header; /*  0: id name "workordermanagerModuleID" */
    int32_t interface_revision;   /* 28: 1 */
    int32_t constant;             /* 32: 64 */
    int32_t reserved;             /* 36 */

    /* 40: Starts the manager with the host's control object and the directory of the
     * "zelt*" plug-in libraries (UTF-8). 0 started; 1 a manager exists already (nothing
     * changes); -1 for a null host or an empty directory, a directory that does not exist, or
     * when no plug-in was found. The module holds a reference on host until WomShutdown. */
    int32_t(ZELT_CALL* WomInitialize)(struct IHostControl* host, const char* plugin_directory);
    /* 44: Stores the host's changed cache back, stops the upload thread (waiting at most 60 s)
     * and destroys the manager: 0, or 1 with no manager. */
    int32_t(ZELT_CALL* WomShutdown)(void);
    /* 48: The work for one track of disc (track >= 1). 0 with the work order in *work_order;
     * 1 no work for this track (*work_order untouched); -1 for no manager, a null place or
     * disc, or track 0. */
    int32_t(ZELT_CALL* WomCreateWorkOrder)(WomWorkOrder** work_order, struct IHostDisc* disc,
                                           int32_t track);
    /* 52: Feeds size bytes of 16-bit stereo 44,100 Hz PCM to every generator of the work order;
     * size 0 is passed on. ZELT_FEED_*, or -1 for no manager, a null work order or data, or a
     * negative size. A generator that completes has its submission queued for upload at once. */
    int32_t(ZELT_CALL* WomWriteData)(WomWorkOrder* work_order, const void* data, int32_t size);
    /* 56: Ends the track (generators finish; complete ones are submitted) and frees the work
     * order: 0, or -1 for no manager or a null work order. */
    int32_t(ZELT_CALL* WomEndWorkOrder)(WomWorkOrder* work_order);
    /* 60: Frees the work order without submitting anything: 0, or -1 as above. */
    int32_t(ZELT_CALL* WomFreeWorkOrder)(WomWorkOrder* work_order);
} WorkOrderManagerInterface;

/* Table "workordermanager2" (32 bytes on 32-bit). */
typedef struct WorkOrderManager2Interface {
    ModuleInterfaceHeader header; /* 0: id name "workordermanagerModuleID" */
    /* 28: Makes the plug-in at plugin_path (UTF-8, the full path as the directory given to
     * WomInitialize plus the file name; letter case aside) run for every track from the next
     * work order on, or stop doing so (flag 0). 0 set; 7 no plug-in has that path; 9 no
     * plug-in was found at start; -1 for no manager or an empty path. */
    int32_t(ZELT_CALL* WomSetPluginAlways)(const char* plugin_path, int32_t flag);
} WorkOrderManager2Interface;

/* Table "workordermanager3" (44 bytes on 32-bit): what became of each submission.
 *
 * Every submission that production made is reported to the observer as it goes: QUEUED when
 * the queue took it (on the host thread, inside the WomWriteData or WomEndWorkOrder call that
 * queued it), then, on the upload thread, RETRYING before each wait after an attempt that got
 * no answer, and at the end exactly one of UPLOADED, REFUSED, FAILED or DROPPED. A submission
 * the queue could not take (it was full) is reported FAILED at once, inside the call that made
 * it, without a QUEUED before it. Jobs still queued at WomShutdown are reported DROPPED there;
 * so are the submission under way and those behind it when WomShutdown gives up waiting for
 * the upload thread (the module tells nothing of them after WomShutdown has returned).
 *
 * The observer must return quickly and must not call back into the module. The event and its
 * texts are valid only during the call. Calls are never made two at a time. */
/* clang-format off */
#define ZELT_WORK_ORDER_MANAGER3_INTERFACE "workordermanager3"
#define ZELT_SUBMISSION_QUEUED   1  /* accepted by the queue */
#define ZELT_SUBMISSION_UPLOADED 2  /* the service stored it */
#define ZELT_SUBMISSION_RETRYING 3  /* no answer; tried again after next_wait_ms */
#define ZELT_SUBMISSION_REFUSED  4  /* the service answered no (service_code, service_text) */
#define ZELT_SUBMISSION_FAILED   5  /* failed here, or no answer after the last attempt */
#define ZELT_SUBMISSION_DROPPED  6  /* destroyed unuploaded at shut-down */
typedef struct ZeltSubmissionEvent {
    uint32_t size;             /* sizeof(ZeltSubmissionEvent) as the module was built */
    int32_t state;             /* ZELT_SUBMISSION_* */
    const char* submit_ident;  /* UTF-8, never null */
    uint32_t code;             /* the failure's code, else 0 */
    int32_t service_code;      /* the service's answer code when it answered, else 0 */
    const char* service_text;  /* UTF-8, or null */
    int32_t attempt;           /* 1 for the first attempt */
    int32_t next_wait_ms;      /* RETRYING: the wait before the next attempt, else 0 */
} ZeltSubmissionEvent;
typedef void(ZELT_CALL* ZeltSubmissionObserverFn)(void* context, const ZeltSubmissionEvent* event);
typedef struct WorkOrderManager3Interface {
    ModuleInterfaceHeader header;  /* id name "workordermanagerModuleID" */
    int32_t interface_revision;    /* 1 */
    uint32_t size;                 /* sizeof(WorkOrderManager3Interface) */
    /* 36: Makes observer (null: none) the one called with context for every event from now
     * on: 0, or -1 without a manager. Once this has returned, the observer it replaced is
     * never called again, not even by an upload under way (a call in progress on the upload
     * thread is waited for). WomShutdown removes the observer. */
    int32_t(ZELT_CALL* WomSetSubmissionObserver)(ZeltSubmissionObserverFn observer, void* context);
    /* 40: Waits until the queue is empty and no upload is under way (a job waiting for its
     * next attempt counts as under way), or timeout_ms have passed: 0 drained, 1 time up, -1
     * without a manager. Lets a host end without WomShutdown's 60 s bound. */
    int32_t(ZELT_CALL* WomWaitForUploads)(uint32_t timeout_ms);
} WorkOrderManager3Interface;
/* clang-format on */

/* The module's one export. The table of that name (ZELT_*_INTERFACE, any case), or null for
 * any other name. Tables are the module's and stay valid while it is loaded. */
ZELT_EXPORT ModuleInterfaceHeader* ZELT_CALL ZELTModuleQueryInterface(const char* name);
typedef ModuleInterfaceHeader*(ZELT_CALL* ZeltModuleQueryInterfaceFn)(const char* name);

#define ZELT_QUERY_INTERFACE_EXPORT "ZELTModuleQueryInterface"

#ifdef __cplusplus
}
#endif

#endif /* ZELT_MODULE_H */
