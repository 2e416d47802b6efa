// The host objects: each interface of zelt/host.h as a plain C++ object over the host state.
// Hosts hand them out through Host (host_kit.h) and through one another; the module sees only
// the interfaces. Every method counts its call in the host's fault table under its operation
// (faults.h) and answers as a matching rule says, else from the state or from the copy the
// object holds, as said after each method.
//
// Every output pointer must be given (E_POINTER otherwise); texts come back as new BSTRs the
// caller frees with SysFreeString (E_OUTOFMEMORY when one cannot be made), an empty text as an
// empty BSTR; a new object comes back with one reference, the caller's. A method called on a
// released object answers E_UNEXPECTED and counts a misuse (kit_object.h). The IUnknown methods
// and the private overrides are KitObject's: a query answers IUnknown always and the interfaces
// named with each class as their query rules decide. Calls come from one thread at a time;
// only the reference counts are safe across threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hostkit/host_state.h"
#include "hostkit/kit_object.h"

namespace hostkit {

class HostControl final : public IHostControl, public KitObject {
  public:
    explicit HostControl(std::shared_ptr<HostCore> core);
    /* The IHostControl of core's host. */

    HRESULT WOM_STDCALL QueryInterface(const IID& iid, void** object) override;
    ULONG WOM_STDCALL AddRef() override;
    ULONG WOM_STDCALL Release() override;

    HRESULT WOM_STDCALL GetClientName(BSTR* name) override;
    /* The state's client name. */
    HRESULT WOM_STDCALL GetOptions(IHostOptions** options) override;
    /* A new HostOptions. */
    HRESULT WOM_STDCALL GetHelper(int32_t kind, IUnknown** helper) override;
    /* ZELT_HELPER_COUNTER: a new HostCounter, ZELT_HELPER_IDENTITY: a new HostHelper,
       ZELT_HELPER_LOCAL_CACHE: a new LocalCache, each given as its interface and each kind an
       operation of its own. Any other kind is E_INVALIDARG (a null helper too), uncounted,
       with *helper set to null when given. */

  private:
    void* FindInterface(const IID& iid, Op* query) override;
    IUnknown* Identity() override { return static_cast<IHostControl*>(this); }
};

class HostOptions final : public IHostOptions, public KitObject {
  public:
    explicit HostOptions(std::shared_ptr<HostCore> core);
    /* The IHostOptions of core's host. */

    HRESULT WOM_STDCALL QueryInterface(const IID& iid, void** object) override;
    ULONG WOM_STDCALL AddRef() override;
    ULONG WOM_STDCALL Release() override;

    HRESULT WOM_STDCALL GetProxyHost(BSTR* host) override;
    /* The state's proxy host, read at each call. */
    HRESULT WOM_STDCALL GetProxyPort(int32_t* port) override;
    /* The state's proxy port, read at each call. */
    HRESULT WOM_STDCALL GetLocalCacheFlags(uint32_t* flags) override;
    /* The state's local cache flags, read at each call. */

  private:
    void* FindInterface(const IID& iid, Op* query) override;
    IUnknown* Identity() override { return static_cast<IHostOptions*>(this); }
};

class HostHelper final : public IHostHelper, public IHostProxyCredentials, public KitObject {
  public:
    explicit HostHelper(std::shared_ptr<HostCore> core);
    /* The IHostHelper of core's host, with its IHostProxyCredentials view. */

    HRESULT WOM_STDCALL QueryInterface(const IID& iid, void** object) override;
    ULONG WOM_STDCALL AddRef() override;
    ULONG WOM_STDCALL Release() override;

    HRESULT WOM_STDCALL GetClientIdentity(BSTR* ident, BSTR* tag, BSTR* extra) override;
    /* The state's client ident, tag and extra, all three made or none. */
    HRESULT WOM_STDCALL GetUserIdentity(BSTR* ident, BSTR* tag) override;
    /* The state's user ident and tag, both made or neither. */
    HRESULT WOM_STDCALL GetProxyUser(BSTR* user) override;
    /* The state's proxy user (the IHostProxyCredentials view). */
    HRESULT WOM_STDCALL GetProxyPassword(BSTR* password) override;
    /* The state's proxy password (the IHostProxyCredentials view). */

  private:
    void* FindInterface(const IID& iid, Op* query) override;
    IUnknown* Identity() override { return static_cast<IHostHelper*>(this); }
};

class HostCounter final : public IHostCounter, public KitObject {
  public:
    explicit HostCounter(std::shared_ptr<HostCore> core);
    /* The IHostCounter of core's host. */

    HRESULT WOM_STDCALL QueryInterface(const IID& iid, void** object) override;
    ULONG WOM_STDCALL AddRef() override;
    ULONG WOM_STDCALL Release() override;

    HRESULT WOM_STDCALL GetCount(int32_t* count) override;
    /* The state's counter, read at each call. */

  private:
    void* FindInterface(const IID& iid, Op* query) override;
    IUnknown* Identity() override { return static_cast<IHostCounter*>(this); }
};

class LocalCache final : public ILocalCache, public KitObject {
  public:
    explicit LocalCache(std::shared_ptr<HostCore> core);
    /* The ILocalCache of core's host. */

    HRESULT WOM_STDCALL QueryInterface(const IID& iid, void** object) override;
    ULONG WOM_STDCALL AddRef() override;
    ULONG WOM_STDCALL Release() override;

    HRESULT WOM_STDCALL HasDisc(IHostDisc* disc, int32_t* held) override;
    /* 1 when the state keeps a list under the disc's key, else 0. The key is read from a kit
       disc directly and asked of any other (GetDiscKey), and the call is counted and decided
       for it before anything is checked: a null disc gives E_POINTER, a released kit disc
       E_UNEXPECTED, a failing GetDiscKey its result, ahead of a null held or a rule's result.
       A failing rule writes *held only with fill_output; empty_output answers 0. */
    HRESULT WOM_STDCALL GetList(IHostDisc* disc, ILocalCacheList** list) override;
    /* A new HostCacheList holding a copy of the list the state keeps under the disc's key
       (read and decided as HasDisc reads it; *list null on every failure); kHostKitNotFound
       without one. */
    HRESULT WOM_STDCALL DeleteList(BSTR disc_key) override;
    /* Drops the list the state keeps under disc_key (a null BSTR reads as empty); the disc
       record stays. A failing rule answers first; then E_INVALIDARG for an empty key,
       kHostKitNotFound when no disc of that key has a list. */
    HRESULT WOM_STDCALL StoreList(BSTR disc_key, ILocalCacheList* list) override;
    /* Writes a copy of a kit list's date and entries, as they stand now, into the state under
       disc_key, whatever key the list was read for; a disc record with only the key is added
       for a key the state lacks. A failing rule answers first; then E_POINTER for a null list,
       E_INVALIDARG for an empty key or a list that is not the kit's, E_UNEXPECTED for a
       released kit list. */

  private:
    void* FindInterface(const IID& iid, Op* query) override;
    IUnknown* Identity() override { return static_cast<ILocalCache*>(this); }
};

class HostCacheList final : public ILocalCacheList, public KitObject {
  public:
    HostCacheList(std::shared_ptr<HostCore> core, std::u16string disc_key, CacheList list);
    /* An ILocalCacheList over a working copy of list, read for the disc of disc_key: its
       changes reach the state only through StoreList. Fault rules target it by disc_key. */

    HRESULT WOM_STDCALL QueryInterface(const IID& iid, void** object) override;
    ULONG WOM_STDCALL AddRef() override;
    ULONG WOM_STDCALL Release() override;

    HRESULT WOM_STDCALL RemoveEntry(BSTR work_order_id, int32_t track) override;
    /* Takes the first entry with that work order id (a null BSTR equals an empty one) and
       track out of this copy; kHostKitNotFound when there is none. Rules target the disc key
       and also the id; a failing one removes nothing. */
    HRESULT WOM_STDCALL GetDate(BSTR* date) override;
    /* The list's date. */
    HRESULT WOM_STDCALL GetCount(int32_t* count) override;
    /* The entries left in this copy. */
    HRESULT WOM_STDCALL GetEntry(int32_t index, ILocalCacheEntry** entry) override;
    /* A new HostCacheEntry holding a copy of entry index (1..count); E_INVALIDARG for any
       other index, decided and counted first. Rules target the disc key and also the id of the
       entry asked for. */

    // The list as it stands now, with the entries removed so far gone.
    const CacheList& list() const { return list_; }
    const std::u16string& disc_key() const { return disc_key_; }

  private:
    void* FindInterface(const IID& iid, Op* query) override;
    std::u16string_view target() const override { return disc_key_; }
    IUnknown* Identity() override { return static_cast<ILocalCacheList*>(this); }
    // A list is a copy of the disc's whole list: the bulk of what a session releases.
    void DropContents() override { list_ = CacheList{}; }

    const std::u16string disc_key_;
    CacheList list_;
};

// The two views that both have a GetTrackNumber, given names of their own so the entry can
// answer (and fail) each apart.
struct RequestView : public IFingerprintRequest {
    HRESULT WOM_STDCALL GetTrackNumber(int32_t* track) final { return RequestTrackNumber(track); }
    virtual HRESULT RequestTrackNumber(int32_t* track) = 0;
    /* IFingerprintRequest::GetTrackNumber. */

  protected:
    ~RequestView() = default;
};
struct KeyView : public ICacheEntryKey {
    HRESULT WOM_STDCALL GetTrackNumber(int32_t* track) final { return KeyTrackNumber(track); }
    virtual HRESULT KeyTrackNumber(int32_t* track) = 0;
    /* ICacheEntryKey::GetTrackNumber. */

  protected:
    ~KeyView() = default;
};

class HostCacheEntry final : public ILocalCacheEntry,
                             public RequestView,
                             public KeyView,
                             public KitObject {
  public:
    HostCacheEntry(std::shared_ptr<HostCore> core, CacheEntry entry);
    /* An ILocalCacheEntry over its own copy of entry, with its IFingerprintRequest and
       ICacheEntryKey views. Fault rules target it by the work order id. */

    HRESULT WOM_STDCALL QueryInterface(const IID& iid, void** object) override;
    ULONG WOM_STDCALL AddRef() override;
    ULONG WOM_STDCALL Release() override;

    HRESULT WOM_STDCALL GetWorkOrderId(BSTR* work_order_id) override;
    /* The entry's work order id. */
    HRESULT WOM_STDCALL GetPriority(int32_t* priority) override;
    /* The entry's priority. */
    HRESULT WOM_STDCALL GetLifetimeCount(int32_t* count) override;
    /* The entry's lifetime count. */
    HRESULT WOM_STDCALL GetLifetimeUnit(BSTR* unit) override;
    /* The entry's lifetime unit, as the state wrote it. */

    HRESULT WOM_STDCALL GetGeneratorName(BSTR* name) override;
    /* The entry's generator name (the IFingerprintRequest view). */
    HRESULT WOM_STDCALL GetGeneratorVersion(BSTR* version) override;
    /* The entry's generator version (the IFingerprintRequest view). */
    HRESULT RequestTrackNumber(int32_t* track) override;
    /* The entry's track, as Request.GetTrackNumber. */
    HRESULT WOM_STDCALL GetParameters(BSTR* parameters) override;
    /* The entry's parameters (the IFingerprintRequest view). */

    HRESULT KeyTrackNumber(int32_t* track) override;
    /* The entry's track, as Key.GetTrackNumber. */

    const CacheEntry& entry() const { return entry_; }

  private:
    void* FindInterface(const IID& iid, Op* query) override;
    std::u16string_view target() const override { return entry_.work_order_id; }
    IUnknown* Identity() override { return static_cast<ILocalCacheEntry*>(this); }
    void DropContents() override { entry_ = CacheEntry{}; }

    CacheEntry entry_;
};

class HostDisc final : public IHostDisc, public IHostDiscStatus, public KitObject {
  public:
    HostDisc(std::shared_ptr<HostCore> core, const Disc& disc);
    /* An IHostDisc with copies of disc's key, media ID, MUI and skip flag, and its
       IHostDiscStatus view. The disc's cache list is not copied; it stays in the state under
       the key. Fault rules target it by the key. */

    HRESULT WOM_STDCALL QueryInterface(const IID& iid, void** object) override;
    ULONG WOM_STDCALL AddRef() override;
    ULONG WOM_STDCALL Release() override;

    HRESULT WOM_STDCALL GetMediaId(BSTR* media_id) override;
    /* The disc's media ID. */
    HRESULT WOM_STDCALL GetMui(BSTR* mui) override;
    /* The disc's MUI. */
    HRESULT WOM_STDCALL GetDiscKey(BSTR* disc_key) override;
    /* The disc's key. */
    HRESULT WOM_STDCALL GetSkipFlag(int32_t* skip) override;
    /* The disc's skip flag (the IHostDiscStatus view). */

    const std::u16string& key() const { return key_; }

  private:
    void* FindInterface(const IID& iid, Op* query) override;
    std::u16string_view target() const override { return key_; }
    IUnknown* Identity() override { return static_cast<IHostDisc*>(this); }

    const std::u16string key_;
    const std::u16string media_id_;
    const std::u16string mui_;
    const int32_t skip_;
};

}  // namespace hostkit
