/* The host's objects as the work order manager uses them: COM-style interfaces over IUnknown,
 * usable from C and C++ (see com.h).
 *
 * Conventions for every method: the result is an HRESULT, success when not negative. Texts come
 * back as BSTRs that the caller frees with SysFreeString; interfaces come back with a reference
 * the caller releases. A BSTR passed in stays the caller's. A host need not offer every view:
 * where QueryInterface answers E_NOINTERFACE the module skips the step that needed it, except
 * that every disc object must offer IHostDiscStatus.
 */
#ifndef ZELT_HOST_H
#define ZELT_HOST_H

#include "zelt/com.h"

#ifdef __cplusplus
struct IHostControl;
struct IHostOptions;
struct IHostHelper;
struct IHostProxyCredentials;
struct IHostCounter;
struct ILocalCache;
struct ILocalCacheList;
struct ILocalCacheEntry;
struct IFingerprintRequest;
struct ICacheEntryKey;
struct IHostDisc;
struct IHostDiscStatus;
#else
typedef struct IHostControl IHostControl;
typedef struct IHostOptions IHostOptions;
typedef struct IHostHelper IHostHelper;
typedef struct IHostProxyCredentials IHostProxyCredentials;
typedef struct IHostCounter IHostCounter;
typedef struct ILocalCache ILocalCache;
typedef struct ILocalCacheList ILocalCacheList;
typedef struct ILocalCacheEntry ILocalCacheEntry;
typedef struct IFingerprintRequest IFingerprintRequest;
typedef struct ICacheEntryKey ICacheEntryKey;
typedef struct IHostDisc IHostDisc;
typedef struct IHostDiscStatus IHostDiscStatus;
#endif

/* clang-format off */
ZELT_DEFINE_IID(IID_IHostControl, 0x05B342D1, 0xAE23, 0x4E6D, 0x97, 0x53, 0xA6, 0x23, 0x87, 0xFB, 0xEF, 0x42);
ZELT_DEFINE_IID(IID_IHostOptions, 0x71EA242D, 0xEFF9, 0x4B63, 0x94, 0x84, 0xC4, 0x02, 0xEF, 0x8A, 0x36, 0x63);
ZELT_DEFINE_IID(IID_IHostHelper, 0x63948FE0, 0x541D, 0x4897, 0xA6, 0x8A, 0x04, 0x4A, 0xE3, 0xD4, 0x57, 0x49);
ZELT_DEFINE_IID(IID_IHostProxyCredentials, 0xD548B4B9, 0x0CA7, 0x4A82, 0xA8, 0x9E, 0x60, 0x99, 0x92, 0xF5, 0x73, 0x65);
ZELT_DEFINE_IID(IID_IHostCounter, 0xDD0B6BF5, 0x2282, 0x4DF4, 0xA7, 0x78, 0x2B, 0x82, 0x1D, 0xC8, 0x42, 0x48);
ZELT_DEFINE_IID(IID_ILocalCache, 0xEABCEC31, 0x18E5, 0x4926, 0x92, 0x31, 0xAD, 0x73, 0xD4, 0x87, 0xAA, 0x1D);
ZELT_DEFINE_IID(IID_ILocalCacheList, 0xE1FA0915, 0x0EDB, 0x4216, 0x87, 0x06, 0x13, 0x07, 0xD5, 0xAD, 0x2F, 0x8C);
ZELT_DEFINE_IID(IID_ILocalCacheEntry, 0x953EFE55, 0xDF87, 0x4B9F, 0x98, 0xAE, 0xCB, 0xDA, 0xE3, 0xB2, 0x16, 0xAD);
ZELT_DEFINE_IID(IID_IFingerprintRequest, 0x311D8F30, 0x5F99, 0x4DC8, 0xAE, 0xDD, 0xAE, 0x27, 0x97, 0xBB, 0x09, 0x4C);
ZELT_DEFINE_IID(IID_ICacheEntryKey, 0xC978B79A, 0x9B23, 0x4CFC, 0xA0, 0x44, 0x57, 0xF8, 0x7F, 0x7E, 0x41, 0xE8);
ZELT_DEFINE_IID(IID_IHostDisc, 0x3929CA3D, 0x7AFD, 0x460F, 0xAB, 0x6B, 0x70, 0x37, 0x32, 0x94, 0x65, 0x0B);
ZELT_DEFINE_IID(IID_IHostDiscStatus, 0x8F71B05E, 0xB760, 0x42A3, 0xA2, 0x37, 0xA7, 0x91, 0x4E, 0xBF, 0xB1, 0x2C);
/* clang-format on */

/* Kinds of IHostControl::GetHelper. */
#define ZELT_HELPER_COUNTER 2     /* an IHostCounter */
#define ZELT_HELPER_IDENTITY 3    /* an IHostHelper */
#define ZELT_HELPER_LOCAL_CACHE 6 /* the ILocalCache */

/* Bit of IHostOptions::GetLocalCacheFlags: stay offline, make no work. */
#define ZELT_LOCAL_CACHE_OFFLINE 0x1u

/* clang-format off */

/* The control object, given to WomInitialize and held until WomShutdown. */
ZELT_INTERFACE(IHostControl)
    /* The host's client name, e.g. "Player 11.0". */
    ZELT_METHOD(IHostControl, GetClientName, BSTR* name)
    /* The host's current options. */
    ZELT_METHOD(IHostControl, GetOptions, IHostOptions** options)
    /* The helper object of a ZELT_HELPER_* kind; the caller queries it for the interface the
     * kind names. */
    ZELT_METHOD(IHostControl, GetHelper, int32_t kind, IUnknown** helper)
ZELT_INTERFACE_END(IHostControl)

ZELT_INTERFACE(IHostOptions)
    /* Empty when no proxy is used. */
    ZELT_METHOD(IHostOptions, GetProxyHost, BSTR* host)
    ZELT_METHOD(IHostOptions, GetProxyPort, int32_t* port)
    /* ZELT_LOCAL_CACHE_* bits. */
    ZELT_METHOD(IHostOptions, GetLocalCacheFlags, uint32_t* flags)
ZELT_INTERFACE_END(IHostOptions)

/* Identities handed to the service; may also offer IHostProxyCredentials. */
ZELT_INTERFACE(IHostHelper)
    /* The client's ident and tag; the third value is not used by the module. */
    ZELT_METHOD(IHostHelper, GetClientIdentity, BSTR* ident, BSTR* tag, BSTR* extra)
    ZELT_METHOD(IHostHelper, GetUserIdentity, BSTR* ident, BSTR* tag)
ZELT_INTERFACE_END(IHostHelper)

ZELT_INTERFACE(IHostProxyCredentials)
    ZELT_METHOD(IHostProxyCredentials, GetProxyUser, BSTR* user)
    ZELT_METHOD(IHostProxyCredentials, GetProxyPassword, BSTR* password)
ZELT_INTERFACE_END(IHostProxyCredentials)

ZELT_INTERFACE(IHostCounter)
    /* Above 1,000,000 the module makes no work. */
    ZELT_METHOD(IHostCounter, GetCount, int32_t* count)
ZELT_INTERFACE_END(IHostCounter)

/* The host's pending fingerprint requests, one list per disc. */
ZELT_INTERFACE(ILocalCache)
    /* *held nonzero when the cache holds a list for the disc. */
    ZELT_METHOD(ILocalCache, HasDisc, IHostDisc* disc, int32_t* held)
    ZELT_METHOD(ILocalCache, GetList, IHostDisc* disc, ILocalCacheList** list)
    ZELT_METHOD(ILocalCache, DeleteList, BSTR disc_key)
    /* Keeps the list (with the entries it still has) under the disc key. */
    ZELT_METHOD(ILocalCache, StoreList, BSTR disc_key, ILocalCacheList* list)
ZELT_INTERFACE_END(ILocalCache)

ZELT_INTERFACE(ILocalCacheList)
    /* Succeeds only when an entry with that work order id and track was removed. */
    ZELT_METHOD(ILocalCacheList, RemoveEntry, BSTR work_order_id, int32_t track)
    /* The list's date, "MM/DD/YYYY"; entry lifetimes count from it. */
    ZELT_METHOD(ILocalCacheList, GetDate, BSTR* date)
    ZELT_METHOD(ILocalCacheList, GetCount, int32_t* count)
    /* Entries are numbered from 1. */
    ZELT_METHOD(ILocalCacheList, GetEntry, int32_t index, ILocalCacheEntry** entry)
ZELT_INTERFACE_END(ILocalCacheList)

/* One request; offers IFingerprintRequest and ICacheEntryKey. */
ZELT_INTERFACE(ILocalCacheEntry)
    ZELT_METHOD(ILocalCacheEntry, GetWorkOrderId, BSTR* work_order_id)
    /* Larger wins. */
    ZELT_METHOD(ILocalCacheEntry, GetPriority, int32_t* priority)
    ZELT_METHOD(ILocalCacheEntry, GetLifetimeCount, int32_t* count)
    /* "DAYS" or "WEEKS"; anything else has expired. */
    ZELT_METHOD(ILocalCacheEntry, GetLifetimeUnit, BSTR* unit)
ZELT_INTERFACE_END(ILocalCacheEntry)

ZELT_INTERFACE(IFingerprintRequest)
    ZELT_METHOD(IFingerprintRequest, GetGeneratorName, BSTR* name)
    ZELT_METHOD(IFingerprintRequest, GetGeneratorVersion, BSTR* version)
    /* 0 means none. */
    ZELT_METHOD(IFingerprintRequest, GetTrackNumber, int32_t* track)
    /* Handed to the generator as it stands. */
    ZELT_METHOD(IFingerprintRequest, GetParameters, BSTR* parameters)
ZELT_INTERFACE_END(IFingerprintRequest)

ZELT_INTERFACE(ICacheEntryKey)
    ZELT_METHOD(ICacheEntryKey, GetTrackNumber, int32_t* track)
ZELT_INTERFACE_END(ICacheEntryKey)

/* One disc, given with each work order; must offer IHostDiscStatus. */
ZELT_INTERFACE(IHostDisc)
    ZELT_METHOD(IHostDisc, GetMediaId, BSTR* media_id)
    ZELT_METHOD(IHostDisc, GetMui, BSTR* mui)
    /* Empty means no work for this disc. */
    ZELT_METHOD(IHostDisc, GetDiscKey, BSTR* disc_key)
ZELT_INTERFACE_END(IHostDisc)

ZELT_INTERFACE(IHostDiscStatus)
    /* Nonzero: no work for this disc. */
    ZELT_METHOD(IHostDiscStatus, GetSkipFlag, int32_t* skip)
ZELT_INTERFACE_END(IHostDiscStatus)

/* clang-format on */

#endif /* ZELT_HOST_H */
