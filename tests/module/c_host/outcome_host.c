/* A host in plain C that knows nothing but zelt/module.h and zelt/host.h: it gives the module
 * a control object, one disc whose tracks each have a fingerprint request for the test
 * plug-in, and follows what becomes of the submissions through the "workordermanager3" table.
 *
 *   outcome_host MODULE PLUGIN_DIR SERVICE_URL EVENTS_FILE TRACKS STEP...
 *
 * Before the module is loaded the current user's registry is pointed at SERVICE_URL (a file of
 * its own named by ZELT_REGISTRY on POSIX, a private HKEY_CURRENT_USER on Windows) with the log
 * on. The disc holds requests for tracks 1 to TRACKS. The steps, in order (after the last, a
 * host that has not shut the module down and unloaded it does so):
 *
 *   observe A|B|none   WomSetSubmissionObserver with observer A, observer B or none
 *   slow A             observer A from now on spends 1 s in every call it gets on the upload
 *                      thread (the same observer, so no replacement happens)
 *   replace-in-call B  waits until A is inside such a call, then makes B the observer and
 *                      checks that A's call had returned when WomSetSubmissionObserver did
 *   feed T             one work order for track T: a few bytes (the request completes on the
 *                      first), then WomEndWorkOrder
 *   await STATE N MS   waits up to MS for N events of STATE (QUEUED, UPLOADED, ...) in all
 *   wait MS            WomWaitForUploads(MS)
 *   await-file PATH MS waits up to MS for a file at PATH to exist (another process's go-ahead)
 *   stop-wait MS       through the test build's wom_test_set_stop_wait_ms, makes WomShutdown
 *                      give up on the upload thread after MS
 *   shutdown           WomShutdown
 *   unload             unloads the module (after which only mapped and sleep make sense) and
 *                      appends "# unloaded" to EVENTS_FILE
 *   mapped             whether the module is mapped in the process now, loads or not
 *   sleep MS
 *
 * Every event is appended to EVENTS_FILE as one line of tab-separated fields, written while
 * the call lasts:
 *   observer state attempt code service_code next_wait_ms text thread submit_ident
 * (code in hexadecimal; text "text" when service_text was given, else "-"; thread "host" or
 * "upload"). Every step prints what its entry returned on standard output. The exit status is
 * 0 when every step worked and the module kept to its contract (QUEUED, and FAILED for a
 * submission the queue did not take, on the host thread, and DROPPED there only inside
 * WomShutdown; everything else on the upload thread; every event of its size; none to an
 * observer after it was replaced), 1 otherwise, 2 for a bad command line or a module that does
 * not load. */
#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200809L
#endif

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>
#endif
#include <stdatomic.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zelt/host.h"
#include "zelt/module.h"

#ifndef _WIN32
/* The SDK leaves HRESULT values to the system; on POSIX a host spells out the few it uses. */
#define S_OK ((HRESULT)0)
#define E_NOTIMPL ((HRESULT)0x80004001u)
#define E_NOINTERFACE ((HRESULT)0x80004002u)
#define E_FAIL ((HRESULT)0x80004005u)
#define E_INVALIDARG ((HRESULT)0x80070057u)
#endif

#define MAX_TRACKS 64
#define GENERATOR_NAME "TestGen"
#define GENERATOR_VERSION "1.0"

static atomic_int failures = 0; /* observers on the upload thread fail too */

static void fail(const char* what) {
    fprintf(stderr, "FAILED: %s\n", what);
    fflush(stderr);
    atomic_fetch_add(&failures, 1);
}

/* ---- the system: loader, threads, sleep, registry, BSTRs ---------------------------------- */

#ifdef _WIN32
typedef HMODULE Library;
static Library load(const char* path) {
    return LoadLibraryA(path);
}
static ZeltModuleQueryInterfaceFn find_query(Library library) {
    return (ZeltModuleQueryInterfaceFn)(void (*)(void))GetProcAddress(library,
                                                                      ZELT_QUERY_INTERFACE_EXPORT);
}
static int unload(Library library) {
    return FreeLibrary(library) != 0;
}
static int still_mapped(const char* path) {
    /* Asked by the file's name: the loader need not know a path in the form given. */
    const char* name = path;
    const char* p;
    for (p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            name = p + 1;
        }
    }
    return GetModuleHandleA(name) != NULL;
}
typedef void (*StopWaitFn)(uint32_t milliseconds);
static StopWaitFn find_stop_wait(Library library) {
    return (StopWaitFn)(void (*)(void))GetProcAddress(library, "wom_test_set_stop_wait_ms");
}
static DWORD host_thread;
static void note_host_thread(void) {
    host_thread = GetCurrentThreadId();
}
static int on_host_thread(void) {
    return GetCurrentThreadId() == host_thread;
}
static void sleep_ms(unsigned ms) {
    Sleep(ms);
}
static int point_registry_at(const char* folder, const char* url) {
    /* A HKEY_CURRENT_USER of this process alone, so hosts running side by side never see
     * each other's values. */
    char name[64];
    HKEY root = NULL;
    HKEY key = NULL;
    DWORD on = 1;
    int ok;
    (void)folder;
    snprintf(name, sizeof name, "Software\\WomTests\\%lu", (unsigned long)GetCurrentProcessId());
    RegDeleteTreeA(HKEY_CURRENT_USER, name);
    if (RegCreateKeyExA(HKEY_CURRENT_USER, name, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &root, NULL) !=
            ERROR_SUCCESS ||
        RegOverridePredefKey(HKEY_CURRENT_USER, root) != ERROR_SUCCESS) {
        return 0;
    }
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Murlowick", 0, NULL, 0, KEY_SET_VALUE, NULL,
                        &key, NULL) != ERROR_SUCCESS) {
        return 0;
    }
    ok = RegSetValueExA(key, "opaque_override_url", 0, REG_SZ, (const BYTE*)url,
                        (DWORD)strlen(url) + 1) == ERROR_SUCCESS &&
         RegSetValueExA(key, "sonotype_sdk_logging", 0, REG_DWORD, (const BYTE*)&on, sizeof on) ==
             ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}
static BSTR make_bstr(const char* ascii) {
    size_t i;
    size_t n = strlen(ascii);
    BSTR text = SysAllocStringLen(NULL, (UINT)n);
    if (text != NULL) {
        for (i = 0; i < n; ++i) {
            text[i] = (WCHAR)(unsigned char)ascii[i];
        }
    }
    return text;
}
#else
typedef void* Library;
static Library load(const char* path) {
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}
static ZeltModuleQueryInterfaceFn find_query(Library library) {
    ZeltModuleQueryInterfaceFn query = NULL;
    *(void**)(&query) = dlsym(library, ZELT_QUERY_INTERFACE_EXPORT);
    return query;
}
typedef void (*StopWaitFn)(uint32_t milliseconds);
static StopWaitFn find_stop_wait(Library library) {
    StopWaitFn set = NULL;
    *(void**)(&set) = dlsym(library, "wom_test_set_stop_wait_ms");
    return set;
}
static int unload(Library library) {
    return dlclose(library) == 0;
}
static int still_mapped(const char* path) {
    void* again = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (again == NULL) {
        return 0;
    }
    dlclose(again);
    return 1;
}
static pthread_t host_thread;
static void note_host_thread(void) {
    host_thread = pthread_self();
}
static int on_host_thread(void) {
    return pthread_equal(pthread_self(), host_thread);
}
static void sleep_ms(unsigned ms) {
    struct timespec pause;
    pause.tv_sec = (time_t)(ms / 1000);
    pause.tv_nsec = (long)(ms % 1000) * 1000000L;
    while (nanosleep(&pause, &pause) != 0) {
    }
}
static int point_registry_at(const char* folder, const char* url) {
    char path[4096];
    FILE* file;
    snprintf(path, sizeof path, "%s/registry.reg", folder);
    file = fopen(path, "w");
    if (file == NULL) {
        return 0;
    }
    fprintf(file,
            "[HKEY_CURRENT_USER\\Software\\Murlowick]\n\"sonotype_sdk_logging\"=dword:00000001\n"
            "\"opaque_override_url\"=\"%s\"\n",
            url);
    return fclose(file) == 0 && setenv("ZELT_REGISTRY", path, 1) == 0;
}
/* The module's BSTR on POSIX: the byte length in the 32 bits before the text, on the C heap. */
static BSTR make_bstr(const char* ascii) {
    size_t i;
    size_t n = strlen(ascii);
    unsigned char* block = malloc(sizeof(uint32_t) + (n + 1) * sizeof(char16_t));
    BSTR text;
    if (block == NULL) {
        return NULL;
    }
    *(uint32_t*)block = (uint32_t)(n * sizeof(char16_t));
    text = (BSTR)(block + sizeof(uint32_t));
    for (i = 0; i < n; ++i) {
        text[i] = (char16_t)(unsigned char)ascii[i];
    }
    text[n] = 0;
    return text;
}
#endif

static int same_iid(const IID* a, const IID* b) {
    return memcmp(a, b, sizeof(IID)) == 0;
}

/* Every object here is static and lives as long as the process, so counts need not be kept. */
#define NO_COUNT(iface)                                     \
    static ULONG WOM_STDCALL iface##_AddRef(iface* self) {  \
        (void)self;                                         \
        return 2;                                           \
    }                                                       \
    static ULONG WOM_STDCALL iface##_Release(iface* self) { \
        (void)self;                                         \
        return 1;                                           \
    }

/* Answers QueryInterface with the object itself for IUnknown and the one iid given. */
#define SINGLE_VIEW(iface)                                                         \
    static HRESULT WOM_STDCALL iface##_QueryInterface(iface* self, const IID* iid, \
                                                      void** object) {             \
        if (same_iid(iid, &IID_IUnknown) || same_iid(iid, &IID_##iface)) {         \
            *object = self;                                                        \
            return S_OK;                                                           \
        }                                                                          \
        *object = NULL;                                                            \
        return E_NOINTERFACE;                                                      \
    }                                                                              \
    NO_COUNT(iface)

/* ---- the host's objects -------------------------------------------------------------------- */

static int track_count = 0;
static int removed[MAX_TRACKS + 1];

SINGLE_VIEW(IHostOptions)
static HRESULT WOM_STDCALL IHostOptions_GetProxyHost(IHostOptions* self, BSTR* host) {
    (void)self;
    *host = NULL;
    return S_OK;
}
static HRESULT WOM_STDCALL IHostOptions_GetProxyPort(IHostOptions* self, int32_t* port) {
    (void)self;
    *port = 0;
    return S_OK;
}
static HRESULT WOM_STDCALL IHostOptions_GetLocalCacheFlags(IHostOptions* self, uint32_t* flags) {
    (void)self;
    *flags = 0;
    return S_OK;
}
static const IHostOptionsVtbl options_table = {
    IHostOptions_QueryInterface, IHostOptions_AddRef,       IHostOptions_Release,
    IHostOptions_GetProxyHost,   IHostOptions_GetProxyPort, IHostOptions_GetLocalCacheFlags};
static IHostOptions options = {&options_table};

SINGLE_VIEW(IHostHelper)
static HRESULT WOM_STDCALL IHostHelper_GetClientIdentity(IHostHelper* self, BSTR* ident, BSTR* tag,
                                                         BSTR* extra) {
    (void)self;
    *ident = make_bstr("c-host-client");
    *tag = make_bstr("C-HOST-TAG");
    *extra = NULL;
    return S_OK;
}
static HRESULT WOM_STDCALL IHostHelper_GetUserIdentity(IHostHelper* self, BSTR* ident, BSTR* tag) {
    /* No user yet: the module registers one. */
    (void)self;
    *ident = NULL;
    *tag = NULL;
    return S_OK;
}
static const IHostHelperVtbl helper_table = {IHostHelper_QueryInterface, IHostHelper_AddRef,
                                             IHostHelper_Release, IHostHelper_GetClientIdentity,
                                             IHostHelper_GetUserIdentity};
static IHostHelper helper = {&helper_table};

/* One cache entry answers three views; each view's methods find the entry from their own. */
typedef struct Entry {
    ILocalCacheEntry entry;
    IFingerprintRequest request;
    ICacheEntryKey key;
    int track;
} Entry;
static Entry entries[MAX_TRACKS + 1];

#define ENTRY_OF(view, pointer) ((Entry*)((char*)(pointer)-offsetof(Entry, view)))

static HRESULT entry_view(Entry* e, const IID* iid, void** object) {
    if (same_iid(iid, &IID_IUnknown) || same_iid(iid, &IID_ILocalCacheEntry)) {
        *object = &e->entry;
    } else if (same_iid(iid, &IID_IFingerprintRequest)) {
        *object = &e->request;
    } else if (same_iid(iid, &IID_ICacheEntryKey)) {
        *object = &e->key;
    } else {
        *object = NULL;
        return E_NOINTERFACE;
    }
    return S_OK;
}

static HRESULT WOM_STDCALL ILocalCacheEntry_QueryInterface(ILocalCacheEntry* self, const IID* iid,
                                                           void** object) {
    return entry_view(ENTRY_OF(entry, self), iid, object);
}
NO_COUNT(ILocalCacheEntry)
static HRESULT WOM_STDCALL ILocalCacheEntry_GetWorkOrderId(ILocalCacheEntry* self, BSTR* id) {
    char text[32];
    snprintf(text, sizeof text, "wo-%d", ENTRY_OF(entry, self)->track);
    *id = make_bstr(text);
    return S_OK;
}
static HRESULT WOM_STDCALL ILocalCacheEntry_GetPriority(ILocalCacheEntry* self, int32_t* priority) {
    (void)self;
    *priority = 1;
    return S_OK;
}
static HRESULT WOM_STDCALL ILocalCacheEntry_GetLifetimeCount(ILocalCacheEntry* self,
                                                             int32_t* count) {
    (void)self;
    *count = 52;
    return S_OK;
}
static HRESULT WOM_STDCALL ILocalCacheEntry_GetLifetimeUnit(ILocalCacheEntry* self, BSTR* unit) {
    (void)self;
    *unit = make_bstr("WEEKS");
    return S_OK;
}
static const ILocalCacheEntryVtbl entry_table = {
    ILocalCacheEntry_QueryInterface, ILocalCacheEntry_AddRef,
    ILocalCacheEntry_Release,        ILocalCacheEntry_GetWorkOrderId,
    ILocalCacheEntry_GetPriority,    ILocalCacheEntry_GetLifetimeCount,
    ILocalCacheEntry_GetLifetimeUnit};

static HRESULT WOM_STDCALL IFingerprintRequest_QueryInterface(IFingerprintRequest* self,
                                                              const IID* iid, void** object) {
    return entry_view(ENTRY_OF(request, self), iid, object);
}
NO_COUNT(IFingerprintRequest)
static HRESULT WOM_STDCALL IFingerprintRequest_GetGeneratorName(IFingerprintRequest* self,
                                                                BSTR* name) {
    (void)self;
    *name = make_bstr(GENERATOR_NAME);
    return S_OK;
}
static HRESULT WOM_STDCALL IFingerprintRequest_GetGeneratorVersion(IFingerprintRequest* self,
                                                                   BSTR* version) {
    (void)self;
    *version = make_bstr(GENERATOR_VERSION);
    return S_OK;
}
static HRESULT WOM_STDCALL IFingerprintRequest_GetTrackNumber(IFingerprintRequest* self,
                                                              int32_t* track) {
    *track = ENTRY_OF(request, self)->track;
    return S_OK;
}
static HRESULT WOM_STDCALL IFingerprintRequest_GetParameters(IFingerprintRequest* self,
                                                             BSTR* parameters) {
    (void)self;
    *parameters = make_bstr("complete_after=1");
    return S_OK;
}
static const IFingerprintRequestVtbl request_table = {IFingerprintRequest_QueryInterface,
                                                      IFingerprintRequest_AddRef,
                                                      IFingerprintRequest_Release,
                                                      IFingerprintRequest_GetGeneratorName,
                                                      IFingerprintRequest_GetGeneratorVersion,
                                                      IFingerprintRequest_GetTrackNumber,
                                                      IFingerprintRequest_GetParameters};

static HRESULT WOM_STDCALL ICacheEntryKey_QueryInterface(ICacheEntryKey* self, const IID* iid,
                                                         void** object) {
    return entry_view(ENTRY_OF(key, self), iid, object);
}
NO_COUNT(ICacheEntryKey)
static HRESULT WOM_STDCALL ICacheEntryKey_GetTrackNumber(ICacheEntryKey* self, int32_t* track) {
    *track = ENTRY_OF(key, self)->track;
    return S_OK;
}
static const ICacheEntryKeyVtbl key_table = {ICacheEntryKey_QueryInterface, ICacheEntryKey_AddRef,
                                             ICacheEntryKey_Release, ICacheEntryKey_GetTrackNumber};

/* The list shows the entries not removed, in track order, numbered from 1. */
static Entry* nth_entry(int index) {
    int track;
    for (track = 1; track <= track_count; ++track) {
        if (!removed[track] && --index == 0) {
            return &entries[track];
        }
    }
    return NULL;
}

SINGLE_VIEW(ILocalCacheList)
static HRESULT WOM_STDCALL ILocalCacheList_RemoveEntry(ILocalCacheList* self, BSTR work_order_id,
                                                       int32_t track) {
    (void)self;
    (void)work_order_id; /* one request per track here */
    if (track < 1 || track > track_count || removed[track]) {
        return E_FAIL;
    }
    removed[track] = 1;
    return S_OK;
}
static HRESULT WOM_STDCALL ILocalCacheList_GetDate(ILocalCacheList* self, BSTR* date) {
    /* No date: nothing expires. */
    (void)self;
    *date = NULL;
    return S_OK;
}
static HRESULT WOM_STDCALL ILocalCacheList_GetCount(ILocalCacheList* self, int32_t* count) {
    int track;
    (void)self;
    *count = 0;
    for (track = 1; track <= track_count; ++track) {
        *count += !removed[track];
    }
    return S_OK;
}
static HRESULT WOM_STDCALL ILocalCacheList_GetEntry(ILocalCacheList* self, int32_t index,
                                                    ILocalCacheEntry** entry) {
    Entry* found = nth_entry(index);
    (void)self;
    *entry = found != NULL ? &found->entry : NULL;
    return found != NULL ? S_OK : E_INVALIDARG;
}
static const ILocalCacheListVtbl list_table = {
    ILocalCacheList_QueryInterface, ILocalCacheList_AddRef,  ILocalCacheList_Release,
    ILocalCacheList_RemoveEntry,    ILocalCacheList_GetDate, ILocalCacheList_GetCount,
    ILocalCacheList_GetEntry};
static ILocalCacheList list = {&list_table};

SINGLE_VIEW(ILocalCache)
static HRESULT WOM_STDCALL ILocalCache_HasDisc(ILocalCache* self, IHostDisc* disc, int32_t* held) {
    (void)self;
    (void)disc;
    *held = 1;
    return S_OK;
}
static HRESULT WOM_STDCALL ILocalCache_GetList(ILocalCache* self, IHostDisc* disc,
                                               ILocalCacheList** out) {
    (void)self;
    (void)disc;
    *out = &list;
    return S_OK;
}
static HRESULT WOM_STDCALL ILocalCache_DeleteList(ILocalCache* self, BSTR disc_key) {
    (void)self;
    (void)disc_key;
    return S_OK;
}
static HRESULT WOM_STDCALL ILocalCache_StoreList(ILocalCache* self, BSTR disc_key,
                                                 ILocalCacheList* stored) {
    (void)self;
    (void)disc_key;
    (void)stored;
    return S_OK;
}
static const ILocalCacheVtbl cache_table = {
    ILocalCache_QueryInterface, ILocalCache_AddRef,     ILocalCache_Release,  ILocalCache_HasDisc,
    ILocalCache_GetList,        ILocalCache_DeleteList, ILocalCache_StoreList};
static ILocalCache cache = {&cache_table};

typedef struct Disc {
    IHostDisc disc;
    IHostDiscStatus status;
} Disc;
static Disc the_disc;

static HRESULT disc_view(const IID* iid, void** object) {
    if (same_iid(iid, &IID_IUnknown) || same_iid(iid, &IID_IHostDisc)) {
        *object = &the_disc.disc;
    } else if (same_iid(iid, &IID_IHostDiscStatus)) {
        *object = &the_disc.status;
    } else {
        *object = NULL;
        return E_NOINTERFACE;
    }
    return S_OK;
}
static HRESULT WOM_STDCALL IHostDisc_QueryInterface(IHostDisc* self, const IID* iid,
                                                    void** object) {
    (void)self;
    return disc_view(iid, object);
}
NO_COUNT(IHostDisc)
static HRESULT WOM_STDCALL IHostDisc_GetMediaId(IHostDisc* self, BSTR* media_id) {
    (void)self;
    *media_id = make_bstr("4D0F2E13");
    return S_OK;
}
static HRESULT WOM_STDCALL IHostDisc_GetMui(IHostDisc* self, BSTR* mui) {
    (void)self;
    *mui = make_bstr("C-HOST-MUI");
    return S_OK;
}
static HRESULT WOM_STDCALL IHostDisc_GetDiscKey(IHostDisc* self, BSTR* disc_key) {
    (void)self;
    *disc_key = make_bstr("c-host-disc");
    return S_OK;
}
static const IHostDiscVtbl disc_table = {IHostDisc_QueryInterface, IHostDisc_AddRef,
                                         IHostDisc_Release,        IHostDisc_GetMediaId,
                                         IHostDisc_GetMui,         IHostDisc_GetDiscKey};
static HRESULT WOM_STDCALL IHostDiscStatus_QueryInterface(IHostDiscStatus* self, const IID* iid,
                                                          void** object) {
    (void)self;
    return disc_view(iid, object);
}
NO_COUNT(IHostDiscStatus)
static HRESULT WOM_STDCALL IHostDiscStatus_GetSkipFlag(IHostDiscStatus* self, int32_t* skip) {
    (void)self;
    *skip = 0;
    return S_OK;
}
static const IHostDiscStatusVtbl status_table = {IHostDiscStatus_QueryInterface,
                                                 IHostDiscStatus_AddRef, IHostDiscStatus_Release,
                                                 IHostDiscStatus_GetSkipFlag};

SINGLE_VIEW(IHostControl)
static HRESULT WOM_STDCALL IHostControl_GetClientName(IHostControl* self, BSTR* name) {
    (void)self;
    *name = make_bstr("C Host 1.0");
    return S_OK;
}
static HRESULT WOM_STDCALL IHostControl_GetOptions(IHostControl* self, IHostOptions** out) {
    (void)self;
    *out = &options;
    return S_OK;
}
static HRESULT WOM_STDCALL IHostControl_GetHelper(IHostControl* self, int32_t kind,
                                                  IUnknown** out) {
    (void)self;
    *out = NULL;
    if (kind == ZELT_HELPER_IDENTITY) {
        *out = (IUnknown*)&helper;
    } else if (kind == ZELT_HELPER_LOCAL_CACHE) {
        *out = (IUnknown*)&cache;
    } else {
        return E_NOTIMPL; /* no counter: the module goes on without one */
    }
    return S_OK;
}
static const IHostControlVtbl control_table = {
    IHostControl_QueryInterface, IHostControl_AddRef,     IHostControl_Release,
    IHostControl_GetClientName,  IHostControl_GetOptions, IHostControl_GetHelper};
static IHostControl control = {&control_table};

static void make_disc(int tracks) {
    int track;
    track_count = tracks;
    for (track = 1; track <= tracks; ++track) {
        entries[track].entry.lpVtbl = &entry_table;
        entries[track].request.lpVtbl = &request_table;
        entries[track].key.lpVtbl = &key_table;
        entries[track].track = track;
        removed[track] = 0;
    }
    the_disc.disc.lpVtbl = &disc_table;
    the_disc.status.lpVtbl = &status_table;
}

/* ---- the observers ------------------------------------------------------------------------ */

static const char* const state_names[] = {"?",       "QUEUED", "UPLOADED", "RETRYING",
                                          "REFUSED", "FAILED", "DROPPED"};
#define STATE_COUNT 7

static const char* events_path = NULL;
static atomic_int events_seen[STATE_COUNT];
static atomic_int current_observer = 0; /* 'A', 'B' or 0: the one the module was last given */
static atomic_int replacing = 0;        /* inside WomSetSubmissionObserver: either may be called */
static atomic_int in_shutdown = 0;      /* inside WomShutdown */
static atomic_int a_is_slow = 0;
static atomic_int a_inside = 0; /* A is in a slow call now */
static atomic_int a_calls_ended = 0;

static void record(char observer, const ZeltSubmissionEvent* event) {
    FILE* file;
    int state = event->state >= 1 && event->state < STATE_COUNT ? event->state : 0;
    if (event->size < sizeof(ZeltSubmissionEvent)) {
        fail("an event smaller than the header's");
    }
    if (event->submit_ident == NULL) {
        fail("an event without a submit ident");
    }
    if (atomic_load(&current_observer) != observer && !atomic_load(&replacing)) {
        fail("an observer called after it was replaced");
    }
    /* The host's own thread hears what its call did: queued, or not taken (attempt 0), and
     * inside WomShutdown what it gave up on. */
    if ((event->state == ZELT_SUBMISSION_QUEUED ||
         (event->state == ZELT_SUBMISSION_FAILED && event->attempt == 0) ||
         (event->state == ZELT_SUBMISSION_DROPPED && on_host_thread() &&
          atomic_load(&in_shutdown))) != on_host_thread()) {
        fail(on_host_thread() ? "an outcome of the upload thread on the host thread"
                              : "the host call's own outcome off the host thread");
    }
    file = fopen(events_path, "ab");
    if (file == NULL) {
        fail("cannot write the events file");
    } else {
        fprintf(file, "%c\t%s\t%d\t0x%08X\t%d\t%d\t%s\t%s\t%s\n", observer, state_names[state],
                (int)event->attempt, (unsigned)event->code, (int)event->service_code,
                (int)event->next_wait_ms, event->service_text != NULL ? "text" : "-",
                on_host_thread() ? "host" : "upload",
                event->submit_ident != NULL ? event->submit_ident : "");
        fclose(file);
    }
    atomic_fetch_add(&events_seen[state], 1);
}

static void ZELT_CALL observer_a(void* context, const ZeltSubmissionEvent* event) {
    (void)context;
    record('A', event);
    if (atomic_load(&a_is_slow) && !on_host_thread()) {
        atomic_store(&a_inside, 1);
        sleep_ms(1000);
        atomic_store(&a_inside, 0);
        atomic_fetch_add(&a_calls_ended, 1);
    }
}

static void ZELT_CALL observer_b(void* context, const ZeltSubmissionEvent* event) {
    (void)context;
    record('B', event);
}

static int state_of(const char* name) {
    int state;
    for (state = 1; state < STATE_COUNT; ++state) {
        if (strcmp(state_names[state], name) == 0) {
            return state;
        }
    }
    return 0;
}

/* ---- the steps ---------------------------------------------------------------------------- */

static const WorkOrderManagerInterface* wom;
static const WorkOrderManager3Interface* wom3;

static int set_observer(const char* which) {
    ZeltSubmissionObserverFn fn = NULL;
    int name = 0;
    int result;
    if (strcmp(which, "A") == 0) {
        fn = observer_a;
        name = 'A';
    } else if (strcmp(which, "B") == 0) {
        fn = observer_b;
        name = 'B';
    } else if (strcmp(which, "none") != 0) {
        return -2;
    }
    /* While the entry runs, a call to the old observer that began before may still come in;
     * once it has returned, only the new one may be called. */
    atomic_store(&replacing, 1);
    atomic_store(&current_observer, name);
    result = wom3->WomSetSubmissionObserver(fn, NULL);
    atomic_store(&replacing, 0);
    return result;
}

static void feed(int track) {
    WomWorkOrder* work_order = NULL;
    char audio[16] = {1, 2, 3, 4};
    int created = wom->WomCreateWorkOrder(&work_order, (IHostDisc*)&the_disc.disc, track);
    int written = created == 0 ? wom->WomWriteData(work_order, audio, (int32_t)sizeof audio) : 9;
    int ended = created == 0 ? wom->WomEndWorkOrder(work_order) : 9;
    printf("feed %d: create %d write %d end %d\n", track, created, written, ended);
    if (created != 0 || written != ZELT_FEED_COMPLETE || ended != 0) {
        fail("a track that did not complete");
    }
}

static int await_events(int state, int count, int ms) {
    int waited = 0;
    while (atomic_load(&events_seen[state]) < count) {
        if (waited >= ms) {
            return 0;
        }
        sleep_ms(10);
        waited += 10;
    }
    return 1;
}

static int await_file(const char* path, int ms) {
    int waited = 0;
    FILE* file;
    while ((file = fopen(path, "rb")) == NULL) {
        if (waited >= ms) {
            return 0;
        }
        sleep_ms(10);
        waited += 10;
    }
    fclose(file);
    return 1;
}

static int replace_in_call(const char* which) {
    int waited = 0;
    int ended_before;
    while (!atomic_load(&a_inside)) {
        if (waited >= 30000) {
            fail("A was never called on the upload thread");
            return -2;
        }
        sleep_ms(5);
        waited += 5;
    }
    ended_before = atomic_load(&a_calls_ended);
    if (set_observer(which) != 0) {
        return -1;
    }
    if (atomic_load(&a_calls_ended) == ended_before) {
        fail("WomSetSubmissionObserver returned while the replaced observer was still called");
    }
    return 0;
}

int main(int argc, char** argv) {
    Library library;
    ZeltModuleQueryInterfaceFn query;
    int tracks;
    int i;
    int shut_down = 0;
    int unloaded = 0;
    setvbuf(stdout, NULL, _IONBF, 0);
    if (argc < 6) {
        fprintf(stderr, "usage: %s MODULE PLUGIN_DIR SERVICE_URL EVENTS_FILE TRACKS STEP...\n",
                argv[0]);
        return 2;
    }
    tracks = atoi(argv[5]);
    if (tracks < 1 || tracks > MAX_TRACKS) {
        fprintf(stderr, "TRACKS must be 1 to %d\n", MAX_TRACKS);
        return 2;
    }
    events_path = argv[4];
    note_host_thread();
    make_disc(tracks);
    if (!point_registry_at(argv[2], argv[3])) {
        fprintf(stderr, "cannot write the registry\n");
        return 2;
    }
    library = load(argv[1]);
    if (library == NULL) {
        fprintf(stderr, "cannot load %s\n", argv[1]);
        return 2;
    }
    query = find_query(library);
    wom = query != NULL ? (const WorkOrderManagerInterface*)query(ZELT_WORK_ORDER_MANAGER_INTERFACE)
                        : NULL;
    wom3 = query != NULL ? (const WorkOrderManager3Interface*)query("WorkOrderManager3") : NULL;
    if (wom == NULL || wom3 == NULL || wom3->size != sizeof(WorkOrderManager3Interface) ||
        wom3->interface_revision != 1) {
        fprintf(stderr, "the module has no usable workordermanager3 table\n");
        return 2;
    }
    if (wom3->WomSetSubmissionObserver(observer_a, NULL) != ZELT_RESULT_FAILED ||
        wom3->WomWaitForUploads(0) != ZELT_RESULT_FAILED) {
        fail("the table's entries answer without a manager");
    }
    i = wom->WomInitialize(&control, argv[2]);
    printf("initialise: %d\n", i);
    if (i != 0) {
        return 1;
    }
    for (i = 6; i < argc; ++i) {
        const char* step = argv[i];
        const char* arg1 = i + 1 < argc ? argv[i + 1] : "";
        if (strcmp(step, "observe") == 0 && i + 1 < argc) {
            printf("observe %s: %d\n", arg1, set_observer(arg1));
            ++i;
        } else if (strcmp(step, "slow") == 0 && i + 1 < argc) {
            atomic_store(&a_is_slow, 1);
            ++i;
        } else if (strcmp(step, "replace-in-call") == 0 && i + 1 < argc) {
            printf("replace-in-call %s: %d\n", arg1, replace_in_call(arg1));
            ++i;
        } else if (strcmp(step, "feed") == 0 && i + 1 < argc) {
            feed(atoi(arg1));
            ++i;
        } else if (strcmp(step, "await") == 0 && i + 3 < argc) {
            int state = state_of(arg1);
            int got = state != 0 && await_events(state, atoi(argv[i + 2]), atoi(argv[i + 3]));
            printf("await %s %s: %s\n", arg1, argv[i + 2], got ? "seen" : "not seen");
            if (!got) {
                fail("awaited events did not come");
            }
            i += 3;
        } else if (strcmp(step, "await-file") == 0 && i + 2 < argc) {
            int got = await_file(arg1, atoi(argv[i + 2]));
            printf("await-file: %s\n", got ? "there" : "not there");
            if (!got) {
                fail("the awaited file did not come");
            }
            i += 2;
        } else if (strcmp(step, "wait") == 0 && i + 1 < argc) {
            printf("wait %s: %d\n", arg1, wom3->WomWaitForUploads((uint32_t)atol(arg1)));
            ++i;
        } else if (strcmp(step, "stop-wait") == 0 && i + 1 < argc) {
            StopWaitFn set = find_stop_wait(library);
            if (set == NULL) {
                fprintf(stderr, "the module has no stop-wait hook\n");
                return 2;
            }
            set((uint32_t)atol(arg1));
            ++i;
        } else if (strcmp(step, "shutdown") == 0) {
            int result;
            atomic_store(&in_shutdown, 1);
            result = wom->WomShutdown();
            atomic_store(&in_shutdown, 0);
            shut_down = 1;
            printf("shutdown: %d\n", result);
        } else if (strcmp(step, "unload") == 0) {
            FILE* file;
            printf("unload: %d\n", unload(library));
            unloaded = 1;
            file = fopen(events_path, "ab");
            if (file != NULL) {
                fprintf(file, "# unloaded\n");
                fclose(file);
            }
        } else if (strcmp(step, "mapped") == 0) {
            printf("mapped: %s\n", still_mapped(argv[1]) ? "yes" : "no");
        } else if (strcmp(step, "sleep") == 0 && i + 1 < argc) {
            sleep_ms((unsigned)atoi(arg1));
            ++i;
        } else {
            fprintf(stderr, "bad step %s\n", step);
            return 2;
        }
    }
    /* A host that is done shuts the module down and lets it go, as every host does. */
    if (!shut_down) {
        printf("shutdown: %d\n", wom->WomShutdown());
    }
    if (!unloaded && !unload(library)) {
        fail("the module did not unload");
    }
    printf("%s\n", atomic_load(&failures) == 0 ? "host done" : "host failed");
    return atomic_load(&failures) == 0 ? 0 : 1;
}
