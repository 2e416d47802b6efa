/* zelt-example-host: a minimal host for the work order manager in plain C99. It loads the
 * module, hands it the host objects a media player would (a client, its options and identity,
 * a local cache holding one fingerprint request, and one disc), feeds a raw PCM file as track 1
 * of that disc, waits for the upload and shuts the module down. What became of the submission
 * comes from the module's upload-outcome table, "workordermanager3".
 *
 *   zelt-example-host MODULE PLUGIN_DIR TRACK.pcm [GENERATOR [VERSION]]
 *
 * TRACK.pcm is 16-bit little-endian stereo at 44,100 Hz without a header. The request names the
 * generator GENERATOR (default "checksum") in version VERSION (default "1.0"), which a plug-in
 * in PLUGIN_DIR must offer. The service the module uploads to is the one its settings name
 * ("opaque_override_url"). Exit status 0 when the track's submission was uploaded (with a
 * module too old to report that, when it was queued and the module shut down). */
#include <dlfcn.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "zelt/host.h"
#include "zelt/module.h"

#define TRACK 1

/* HRESULTs the host answers with (the SDK leaves these to the system's headers). */
#define HOST_S_OK ((HRESULT)0)
#define HOST_E_NOINTERFACE ((HRESULT)0x80004002)
#define HOST_E_POINTER ((HRESULT)0x80004003)
#define HOST_E_FAIL ((HRESULT)0x80004005)

/* ---- BSTRs: 16-bit text with its byte length in the 32 bits before it, on the C heap, so
 * the module frees what the host allocates (zelt/com.h). Every text here is ASCII. */

static BSTR bstr_from_ascii(const char* text) {
    size_t units = strlen(text);
    uint32_t bytes = (uint32_t)(units * 2);
    unsigned char* block = malloc(sizeof bytes + bytes + 2);
    BSTR result;
    size_t i;
    if (block == NULL) {
        return NULL;
    }
    memcpy(block, &bytes, sizeof bytes);
    result = (BSTR)(void*)(block + sizeof bytes);
    for (i = 0; i < units; ++i) {
        result[i] = (unsigned char)text[i];
    }
    result[units] = 0;
    return result;
}

static void bstr_free(BSTR text) {
    if (text != NULL) {
        free((unsigned char*)text - sizeof(uint32_t));
    }
}

/* The answer to a "give me the text" method. */
static HRESULT answer_text(BSTR* out, const char* text) {
    if (out == NULL) {
        return HOST_E_POINTER;
    }
    *out = bstr_from_ascii(text);
    return *out != NULL ? HOST_S_OK : HOST_E_FAIL;
}

static HRESULT answer_number(int32_t* out, int32_t value) {
    if (out == NULL) {
        return HOST_E_POINTER;
    }
    *out = value;
    return HOST_S_OK;
}

/* Compares a BSTR the module passes in with an ASCII text. */
static int bstr_equals(BSTR text, const char* ascii) {
    size_t i = 0;
    if (text == NULL) {
        return ascii[0] == '\0';
    }
    for (; ascii[i] != '\0'; ++i) {
        if (text[i] != (unsigned char)ascii[i]) {
            return 0;
        }
    }
    return text[i] == 0;
}

static int same_iid(const IID* a, const IID* b) {
    return memcmp(a, b, sizeof *a) == 0;
}

/* ---- The objects. They are the program's own, made once and never freed, so one count
 * stands for all of them: it goes up with every reference the module takes and must be back
 * at 0 once the module has shut down. */

static long references = 0;

#define CONTAINER_OF(pointer, type, member) \
    ((type*)(void*)((char*)(pointer)-offsetof(type, member)))

/* AddRef and Release for one interface. */
#define COUNTED(iface)                                      \
    static ULONG WOM_STDCALL iface##_AddRef(iface* self) {  \
        (void)self;                                         \
        return (ULONG)++references;                         \
    }                                                       \
    static ULONG WOM_STDCALL iface##_Release(iface* self) { \
        (void)self;                                         \
        return (ULONG)--references;                         \
    }

/* QueryInterface's common end: the view found, with a reference, or E_NOINTERFACE. */
static HRESULT give_view(void* view, void** object) {
    if (object == NULL) {
        return HOST_E_POINTER;
    }
    *object = view;
    if (view == NULL) {
        return HOST_E_NOINTERFACE;
    }
    ++references;
    return HOST_S_OK;
}

/* The host's request for a track: one entry of the disc's cache list, offering
 * ILocalCacheEntry, IFingerprintRequest and ICacheEntryKey. */
typedef struct Request {
    ILocalCacheEntry entry;
    IFingerprintRequest request;
    ICacheEntryKey key;
    const char* work_order_id;
    const char* generator;
    const char* generator_version;
    int served; /* the module took it off the list */
} Request;

typedef struct CacheList {
    ILocalCacheList list;
    Request* request;
} CacheList;

typedef struct Disc {
    IHostDisc disc;
    IHostDiscStatus status;
} Disc;

typedef struct Host {
    IHostControl control;
    IHostOptions options;
    IHostHelper helper;
    ILocalCache cache;
    CacheList* list;
} Host;

static HRESULT request_query(Request* request, const IID* iid, void** object) {
    void* view = NULL;
    if (same_iid(iid, &IID_IUnknown) || same_iid(iid, &IID_ILocalCacheEntry)) {
        view = &request->entry;
    } else if (same_iid(iid, &IID_IFingerprintRequest)) {
        view = &request->request;
    } else if (same_iid(iid, &IID_ICacheEntryKey)) {
        view = &request->key;
    }
    return give_view(view, object);
}

/* ILocalCacheEntry */
static HRESULT WOM_STDCALL Entry_QueryInterface(ILocalCacheEntry* self, const IID* iid,
                                                void** object) {
    return request_query(CONTAINER_OF(self, Request, entry), iid, object);
}
COUNTED(ILocalCacheEntry)
static HRESULT WOM_STDCALL Entry_GetWorkOrderId(ILocalCacheEntry* self, BSTR* id) {
    return answer_text(id, CONTAINER_OF(self, Request, entry)->work_order_id);
}
static HRESULT WOM_STDCALL Entry_GetPriority(ILocalCacheEntry* self, int32_t* priority) {
    (void)self;
    return answer_number(priority, 1);
}
/* The list is dated today (below), so a lifetime of one week has not run out. */
static HRESULT WOM_STDCALL Entry_GetLifetimeCount(ILocalCacheEntry* self, int32_t* count) {
    (void)self;
    return answer_number(count, 1);
}
static HRESULT WOM_STDCALL Entry_GetLifetimeUnit(ILocalCacheEntry* self, BSTR* unit) {
    (void)self;
    return answer_text(unit, "WEEKS");
}
static const ILocalCacheEntryVtbl entry_methods = {
    Entry_QueryInterface, ILocalCacheEntry_AddRef, ILocalCacheEntry_Release, Entry_GetWorkOrderId,
    Entry_GetPriority,    Entry_GetLifetimeCount,  Entry_GetLifetimeUnit,
};

/* IFingerprintRequest */
static HRESULT WOM_STDCALL Request_QueryInterface(IFingerprintRequest* self, const IID* iid,
                                                  void** object) {
    return request_query(CONTAINER_OF(self, Request, request), iid, object);
}
COUNTED(IFingerprintRequest)
static HRESULT WOM_STDCALL Request_GetGeneratorName(IFingerprintRequest* self, BSTR* name) {
    return answer_text(name, CONTAINER_OF(self, Request, request)->generator);
}
static HRESULT WOM_STDCALL Request_GetGeneratorVersion(IFingerprintRequest* self, BSTR* version) {
    return answer_text(version, CONTAINER_OF(self, Request, request)->generator_version);
}
static HRESULT WOM_STDCALL Request_GetTrackNumber(IFingerprintRequest* self, int32_t* track) {
    (void)self;
    return answer_number(track, TRACK);
}
static HRESULT WOM_STDCALL Request_GetParameters(IFingerprintRequest* self, BSTR* parameters) {
    (void)self;
    return answer_text(parameters, "");
}
static const IFingerprintRequestVtbl request_methods = {
    Request_QueryInterface,   IFingerprintRequest_AddRef,  IFingerprintRequest_Release,
    Request_GetGeneratorName, Request_GetGeneratorVersion, Request_GetTrackNumber,
    Request_GetParameters,
};

/* ICacheEntryKey */
static HRESULT WOM_STDCALL Key_QueryInterface(ICacheEntryKey* self, const IID* iid, void** object) {
    return request_query(CONTAINER_OF(self, Request, key), iid, object);
}
COUNTED(ICacheEntryKey)
static HRESULT WOM_STDCALL Key_GetTrackNumber(ICacheEntryKey* self, int32_t* track) {
    (void)self;
    return answer_number(track, TRACK);
}
static const ICacheEntryKeyVtbl key_methods = {
    Key_QueryInterface,
    ICacheEntryKey_AddRef,
    ICacheEntryKey_Release,
    Key_GetTrackNumber,
};

/* ILocalCacheList: the disc's requests, here the one request until it is served. */
static HRESULT WOM_STDCALL List_QueryInterface(ILocalCacheList* self, const IID* iid,
                                               void** object) {
    int known = same_iid(iid, &IID_IUnknown) || same_iid(iid, &IID_ILocalCacheList);
    return give_view(known ? self : NULL, object);
}
COUNTED(ILocalCacheList)
static HRESULT WOM_STDCALL List_RemoveEntry(ILocalCacheList* self, BSTR work_order_id,
                                            int32_t track) {
    Request* request = CONTAINER_OF(self, CacheList, list)->request;
    if (request->served || track != TRACK || !bstr_equals(work_order_id, request->work_order_id)) {
        return HOST_E_FAIL;
    }
    request->served = 1;
    return HOST_S_OK;
}
/* Today, as MM/DD/YYYY: entry lifetimes count from the list's date. */
static HRESULT WOM_STDCALL List_GetDate(ILocalCacheList* self, BSTR* date) {
    char text[16];
    time_t now = time(NULL);
    struct tm* local = localtime(&now);
    (void)self;
    if (local == NULL || strftime(text, sizeof text, "%m/%d/%Y", local) == 0) {
        return HOST_E_FAIL;
    }
    return answer_text(date, text);
}
static HRESULT WOM_STDCALL List_GetCount(ILocalCacheList* self, int32_t* count) {
    return answer_number(count, CONTAINER_OF(self, CacheList, list)->request->served ? 0 : 1);
}
static HRESULT WOM_STDCALL List_GetEntry(ILocalCacheList* self, int32_t index,
                                         ILocalCacheEntry** entry) {
    Request* request = CONTAINER_OF(self, CacheList, list)->request;
    if (entry == NULL) {
        return HOST_E_POINTER;
    }
    *entry = NULL;
    if (index != 1 || request->served) {
        return HOST_E_FAIL;
    }
    *entry = &request->entry;
    ++references;
    return HOST_S_OK;
}
static const ILocalCacheListVtbl list_methods = {
    List_QueryInterface, ILocalCacheList_AddRef, ILocalCacheList_Release, List_RemoveEntry,
    List_GetDate,        List_GetCount,          List_GetEntry,
};

/* IHostDisc and IHostDiscStatus: the disc being played. */
static HRESULT disc_query(Disc* disc, const IID* iid, void** object) {
    void* view = NULL;
    if (same_iid(iid, &IID_IUnknown) || same_iid(iid, &IID_IHostDisc)) {
        view = &disc->disc;
    } else if (same_iid(iid, &IID_IHostDiscStatus)) {
        view = &disc->status;
    }
    return give_view(view, object);
}
static HRESULT WOM_STDCALL Disc_QueryInterface(IHostDisc* self, const IID* iid, void** object) {
    return disc_query(CONTAINER_OF(self, Disc, disc), iid, object);
}
COUNTED(IHostDisc)
static HRESULT WOM_STDCALL Disc_GetMediaId(IHostDisc* self, BSTR* media_id) {
    (void)self;
    return answer_text(media_id, "example-media-id");
}
static HRESULT WOM_STDCALL Disc_GetMui(IHostDisc* self, BSTR* mui) {
    (void)self;
    return answer_text(mui, "example-mui");
}
static HRESULT WOM_STDCALL Disc_GetDiscKey(IHostDisc* self, BSTR* disc_key) {
    (void)self;
    return answer_text(disc_key, "example-disc");
}
static const IHostDiscVtbl disc_methods = {
    Disc_QueryInterface, IHostDisc_AddRef, IHostDisc_Release,
    Disc_GetMediaId,     Disc_GetMui,      Disc_GetDiscKey,
};
static HRESULT WOM_STDCALL Status_QueryInterface(IHostDiscStatus* self, const IID* iid,
                                                 void** object) {
    return disc_query(CONTAINER_OF(self, Disc, status), iid, object);
}
COUNTED(IHostDiscStatus)
static HRESULT WOM_STDCALL Status_GetSkipFlag(IHostDiscStatus* self, int32_t* skip) {
    (void)self;
    return answer_number(skip, 0);
}
static const IHostDiscStatusVtbl status_methods = {
    Status_QueryInterface,
    IHostDiscStatus_AddRef,
    IHostDiscStatus_Release,
    Status_GetSkipFlag,
};

/* ILocalCache: one list, for the example disc. What the module stores back is the host's to
 * keep; this host keeps nothing between runs. */
static HRESULT WOM_STDCALL Cache_QueryInterface(ILocalCache* self, const IID* iid, void** object) {
    int known = same_iid(iid, &IID_IUnknown) || same_iid(iid, &IID_ILocalCache);
    return give_view(known ? self : NULL, object);
}
COUNTED(ILocalCache)
static int is_example_disc(IHostDisc* disc) {
    BSTR key = NULL;
    int same = 0;
    if (disc != NULL && disc->lpVtbl->GetDiscKey(disc, &key) >= 0) {
        same = bstr_equals(key, "example-disc");
    }
    bstr_free(key);
    return same;
}
static HRESULT WOM_STDCALL Cache_HasDisc(ILocalCache* self, IHostDisc* disc, int32_t* held) {
    (void)self;
    return answer_number(held, is_example_disc(disc));
}
static HRESULT WOM_STDCALL Cache_GetList(ILocalCache* self, IHostDisc* disc,
                                         ILocalCacheList** list) {
    if (list == NULL) {
        return HOST_E_POINTER;
    }
    *list = NULL;
    if (!is_example_disc(disc)) {
        return HOST_E_FAIL;
    }
    *list = &CONTAINER_OF(self, Host, cache)->list->list;
    ++references;
    return HOST_S_OK;
}
static HRESULT WOM_STDCALL Cache_DeleteList(ILocalCache* self, BSTR disc_key) {
    (void)self;
    (void)disc_key;
    return HOST_S_OK;
}
static HRESULT WOM_STDCALL Cache_StoreList(ILocalCache* self, BSTR disc_key,
                                           ILocalCacheList* list) {
    (void)self;
    (void)disc_key;
    (void)list;
    return HOST_S_OK;
}
static const ILocalCacheVtbl cache_methods = {
    Cache_QueryInterface, ILocalCache_AddRef, ILocalCache_Release, Cache_HasDisc,
    Cache_GetList,        Cache_DeleteList,   Cache_StoreList,
};

/* IHostOptions: no proxy, online. */
static HRESULT WOM_STDCALL Options_QueryInterface(IHostOptions* self, const IID* iid,
                                                  void** object) {
    int known = same_iid(iid, &IID_IUnknown) || same_iid(iid, &IID_IHostOptions);
    return give_view(known ? self : NULL, object);
}
COUNTED(IHostOptions)
static HRESULT WOM_STDCALL Options_GetProxyHost(IHostOptions* self, BSTR* host) {
    (void)self;
    return answer_text(host, "");
}
static HRESULT WOM_STDCALL Options_GetProxyPort(IHostOptions* self, int32_t* port) {
    (void)self;
    return answer_number(port, 0);
}
static HRESULT WOM_STDCALL Options_GetLocalCacheFlags(IHostOptions* self, uint32_t* flags) {
    (void)self;
    if (flags == NULL) {
        return HOST_E_POINTER;
    }
    *flags = 0;
    return HOST_S_OK;
}
static const IHostOptionsVtbl options_methods = {
    Options_QueryInterface, IHostOptions_AddRef,  IHostOptions_Release,
    Options_GetProxyHost,   Options_GetProxyPort, Options_GetLocalCacheFlags,
};

/* IHostHelper: the client's identity. No user is known yet (empty texts), so the module
 * registers one with its first upload. */
static HRESULT WOM_STDCALL Helper_QueryInterface(IHostHelper* self, const IID* iid, void** object) {
    int known = same_iid(iid, &IID_IUnknown) || same_iid(iid, &IID_IHostHelper);
    return give_view(known ? self : NULL, object);
}
COUNTED(IHostHelper)
static HRESULT WOM_STDCALL Helper_GetClientIdentity(IHostHelper* self, BSTR* ident, BSTR* tag,
                                                    BSTR* extra) {
    HRESULT hr;
    (void)self;
    hr = answer_text(ident, "example-client");
    if (hr >= 0) {
        hr = answer_text(tag, "example-client-tag");
    }
    if (hr >= 0) {
        hr = answer_text(extra, "");
    }
    return hr;
}
static HRESULT WOM_STDCALL Helper_GetUserIdentity(IHostHelper* self, BSTR* ident, BSTR* tag) {
    HRESULT hr;
    (void)self;
    hr = answer_text(ident, "");
    if (hr >= 0) {
        hr = answer_text(tag, "");
    }
    return hr;
}
static const IHostHelperVtbl helper_methods = {
    Helper_QueryInterface,    IHostHelper_AddRef,     IHostHelper_Release,
    Helper_GetClientIdentity, Helper_GetUserIdentity,
};

/* IHostControl: the object WomInitialize receives. */
static HRESULT WOM_STDCALL Control_QueryInterface(IHostControl* self, const IID* iid,
                                                  void** object) {
    int known = same_iid(iid, &IID_IUnknown) || same_iid(iid, &IID_IHostControl);
    return give_view(known ? self : NULL, object);
}
COUNTED(IHostControl)
static HRESULT WOM_STDCALL Control_GetClientName(IHostControl* self, BSTR* name) {
    (void)self;
    return answer_text(name, "zelt example host 1.0");
}
static HRESULT WOM_STDCALL Control_GetOptions(IHostControl* self, IHostOptions** options) {
    if (options == NULL) {
        return HOST_E_POINTER;
    }
    *options = &CONTAINER_OF(self, Host, control)->options;
    ++references;
    return HOST_S_OK;
}
/* The helper of a kind, as an IUnknown the module queries; this host has no usage counter. */
static HRESULT WOM_STDCALL Control_GetHelper(IHostControl* self, int32_t kind, IUnknown** helper) {
    Host* host = CONTAINER_OF(self, Host, control);
    void* view = NULL;
    if (helper == NULL) {
        return HOST_E_POINTER;
    }
    if (kind == ZELT_HELPER_IDENTITY) {
        view = &host->helper;
    } else if (kind == ZELT_HELPER_LOCAL_CACHE) {
        view = &host->cache;
    }
    return give_view(view, (void**)helper);
}
static const IHostControlVtbl control_methods = {
    Control_QueryInterface, IHostControl_AddRef, IHostControl_Release,
    Control_GetClientName,  Control_GetOptions,  Control_GetHelper,
};

/* ---- What became of each submission: the module calls this, on the host's thread for QUEUED
 * and on its upload thread for the rest, one call at a time. It must return quickly and must
 * not call back into the module. */

typedef struct Outcomes {
    int queued;
    int uploaded;
    int ended; /* uploaded, refused, failed or dropped */
} Outcomes;

static void ZELT_CALL on_submission(void* context, const ZeltSubmissionEvent* event) {
    Outcomes* outcomes = context;
    const char* ident = event->submit_ident;
    switch (event->state) {
        case ZELT_SUBMISSION_QUEUED:
            ++outcomes->queued;
            printf("%s: queued\n", ident);
            return;
        case ZELT_SUBMISSION_UPLOADED:
            ++outcomes->uploaded;
            printf("%s: uploaded\n", ident);
            break;
        case ZELT_SUBMISSION_RETRYING:
            printf("%s: no answer (attempt %d), trying again in %d ms\n", ident,
                   (int)event->attempt, (int)event->next_wait_ms);
            return;
        case ZELT_SUBMISSION_REFUSED:
            printf("%s: refused by the service, code %d%s%s\n", ident, (int)event->service_code,
                   event->service_text != NULL ? ": " : "",
                   event->service_text != NULL ? event->service_text : "");
            break;
        case ZELT_SUBMISSION_FAILED:
            printf("%s: failed after %d attempt(s), code 0x%08lX\n", ident, (int)event->attempt,
                   (unsigned long)event->code);
            break;
        case ZELT_SUBMISSION_DROPPED:
            printf("%s: dropped at shut-down\n", ident);
            break;
        default:
            return;
    }
    ++outcomes->ended;
}

/* ---- The work: one track through the module. */

/* Feeds the file to the work order until its generators are complete or the file ends. 0 fed,
 * -1 when the file cannot be read or a generator failed. */
static int feed_track(const WorkOrderManagerInterface* manager, WomWorkOrder* work_order,
                      const char* path) {
    static unsigned char chunk[4 * 44100]; /* one second of audio */
    FILE* file = fopen(path, "rb");
    int32_t result = ZELT_FEED_MORE;
    size_t got;
    long fed = 0;
    if (file == NULL) {
        perror(path);
        return -1;
    }
    while (result == ZELT_FEED_MORE && (got = fread(chunk, 1, sizeof chunk, file)) > 0) {
        result = manager->WomWriteData(work_order, chunk, (int32_t)got);
        fed += (long)got;
    }
    fclose(file);
    if (result == ZELT_FEED_FAILED) {
        fprintf(stderr, "a generator failed after %ld bytes\n", fed);
        return -1;
    }
    printf("fed %ld bytes: %s\n", fed,
           result == ZELT_FEED_COMPLETE ? "every fingerprint complete" : "the track ended");
    return 0;
}

int main(int argc, char** argv) {
    static Request request = {{&entry_methods},
                              {&request_methods},
                              {&key_methods},
                              "example-work-order-1",
                              "checksum",
                              "1.0",
                              0};
    static CacheList list = {{&list_methods}, &request};
    static Disc disc = {{&disc_methods}, {&status_methods}};
    static Host host = {
        {&control_methods}, {&options_methods}, {&helper_methods}, {&cache_methods}, &list};
    void* library;
    ZeltModuleQueryInterfaceFn query = NULL;
    const WorkOrderManagerInterface* manager;
    const WorkOrderManager3Interface* outcomes_table;
    Outcomes outcomes = {0, 0, 0};
    WomWorkOrder* work_order = NULL;
    int32_t result;
    int status = 0;

    if (argc < 4 || argc > 6) {
        fprintf(stderr, "usage: %s MODULE PLUGIN_DIR TRACK.pcm [GENERATOR [VERSION]]\n", argv[0]);
        return 2;
    }
    if (argc > 4) {
        request.generator = argv[4];
    }
    if (argc > 5) {
        request.generator_version = argv[5];
    }

    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "cannot load the module: %s\n", dlerror());
        return 1;
    }
    /* The POSIX way to turn dlsym's data pointer into a function pointer. */
    *(void**)(&query) = dlsym(library, ZELT_QUERY_INTERFACE_EXPORT);
    manager =
        query != NULL
            ? (const WorkOrderManagerInterface*)(void*)query(ZELT_WORK_ORDER_MANAGER_INTERFACE)
            : NULL;
    if (manager == NULL) {
        fprintf(stderr, "%s is not the work order manager module\n", argv[1]);
        dlclose(library);
        return 1;
    }

    result = manager->WomInitialize(&host.control, argv[2]);
    if (result != ZELT_RESULT_OK) {
        fprintf(stderr, "WomInitialize: %d (is there a zelt* plug-in in %s?)\n", (int)result,
                argv[2]);
        dlclose(library);
        return 1;
    }
    /* A module without the table (an older one) is still usable; the host then only learns
     * whether the request was served. */
    outcomes_table =
        (const WorkOrderManager3Interface*)(void*)query(ZELT_WORK_ORDER_MANAGER3_INTERFACE);
    if (outcomes_table != NULL &&
        outcomes_table->WomSetSubmissionObserver(on_submission, &outcomes) != ZELT_RESULT_OK) {
        outcomes_table = NULL;
    }

    result = manager->WomCreateWorkOrder(&work_order, &disc.disc, TRACK);
    if (result == ZELT_RESULT_OK) {
        status = feed_track(manager, work_order, argv[3]) == 0 ? 0 : 1;
        /* Ending the track submits every complete fingerprint. */
        if (manager->WomEndWorkOrder(work_order) != ZELT_RESULT_OK) {
            fprintf(stderr, "WomEndWorkOrder failed\n");
            status = 1;
        }
        printf("request %s\n",
               request.served ? "served: its submission is queued for upload" : "not served");
    } else {
        fprintf(stderr,
                "no work for track %d (WomCreateWorkOrder: %d); does a plug-in offer %s %s?\n",
                TRACK, (int)result, request.generator, request.generator_version);
        status = 1;
    }

    /* Shutting down drops submissions still queued, so the host waits for the uploads first;
     * shut-down itself waits at most 60 s for an upload under way. */
    if (outcomes_table != NULL) {
        if (outcomes_table->WomWaitForUploads(120000) != ZELT_RESULT_OK) {
            fprintf(stderr, "the uploads did not end within 120 s\n");
        }
    } else {
        printf("this module reports no upload outcomes\n");
    }
    result = manager->WomShutdown();
    printf("shut down: %s\n", result == ZELT_RESULT_OK ? "done" : "no manager");
    if (result != ZELT_RESULT_OK) {
        status = 1;
    }
    if (outcomes_table != NULL && (outcomes.queued == 0 || outcomes.uploaded != outcomes.queued ||
                                   outcomes.ended != outcomes.queued)) {
        fprintf(stderr, "%d submission(s) queued, %d uploaded\n", outcomes.queued,
                outcomes.uploaded);
        status = 1;
    }
    if (references != 0) {
        fprintf(stderr, "the module kept %ld references to the host's objects\n", references);
        status = 1;
    }
    dlclose(library);
    return status;
}
