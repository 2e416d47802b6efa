// The host objects: each interface of zelt/host.h as a plain C++ object over the host state.
// Hosts hand them out through Host (host_kit.h) and through one another; the module sees only
// the interfaces. Every method counts its call in the host's fault table and answers as a
// matching rule says (faults.h), else from the state:
//
//   HostControl     GetClientName, GetOptions (a new HostOptions), GetHelper: kind 2 a new
//                   HostCounter, kind 3 a new HostHelper, kind 6 a new LocalCache, any other
//                   kind E_INVALIDARG.
//   HostOptions     the state's proxy host and port and local cache flags, read at each call.
//   HostHelper      the client identity (ident, tag, extra) and user identity (ident, tag);
//                   its IHostProxyCredentials view gives the state's proxy user and password.
//   HostCounter     the state's counter.
//   LocalCache      HasDisc and GetList look the disc's key up in the state (a disc that is not
//                   the kit's is asked for its key); GetList gives a new HostCacheList holding a
//                   copy of that disc's list (kHostKitNotFound without one). StoreList writes
//                   a kit list's date and entries into the state under the key (a disc record
//                   is added for a key the state lacks); DeleteList drops the key's list
//                   (kHostKitNotFound without one). An empty key or a list that is not the kit's
//                   gives E_INVALIDARG.
//   HostCacheList   its own copy: RemoveEntry takes out the first entry with that work order
//                   id (a null BSTR equals an empty one) and track, else kHostKitNotFound;
//                   GetEntry(1..count) gives a new HostCacheEntry holding a copy of the entry,
//                   any other index E_INVALIDARG.
//   HostCacheEntry  the entry's values; IFingerprintRequest and ICacheEntryKey views.
//   HostDisc        a copy of the disc's key, media ID, MUI and skip flag; the IHostDiscStatus
//                   view gives the skip flag.
//
// Every output pointer must be given (E_POINTER otherwise); texts come back as BSTRs from
// SysAllocString (E_OUTOFMEMORY when one cannot be made), an empty text as an empty BSTR.
// Calls come from one thread at a time; only the reference counts are safe across threads.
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

    HRESULT WOM_STDCALL QueryInterface(const IID& iid, void** object) override;
    ULONG WOM_STDCALL AddRef() override;
    ULONG WOM_STDCALL Release() override;

    HRESULT WOM_STDCALL GetClientName(BSTR* name) override;
    HRESULT WOM_STDCALL GetOptions(IHostOptions** options) override;
    HRESULT WOM_STDCALL GetHelper(int32_t kind, IUnknown** helper) override;

  private:
    void* FindInterface(const IID& iid, Op* query) override;
    IUnknown* Identity() override { return static_cast<IHostControl*>(this); }
};

class HostOptions final : public IHostOptions, public KitObject {
  public:
    explicit HostOptions(std::shared_ptr<HostCore> core);

    HRESULT WOM_STDCALL QueryInterface(const IID& iid, void** object) override;
    ULONG WOM_STDCALL AddRef() override;
    ULONG WOM_STDCALL Release() override;

    HRESULT WOM_STDCALL GetProxyHost(BSTR* host) override;
    HRESULT WOM_STDCALL GetProxyPort(int32_t* port) override;
    HRESULT WOM_STDCALL GetLocalCacheFlags(uint32_t* flags) override;

  private:
    void* FindInterface(const IID& iid, Op* query) override;
    IUnknown* Identity() override { return static_cast<IHostOptions*>(this); }
};

class HostHelper final : public IHostHelper, public IHostProxyCredentials, public KitObject {
  public:
    explicit HostHelper(std::shared_ptr<HostCore> core);

    HRESULT WOM_STDCALL QueryInterface(const IID& iid, void** object) override;
    ULONG WOM_STDCALL AddRef() override;
    ULONG WOM_STDCALL Release() override;

    HRESULT WOM_STDCALL GetClientIdentity(BSTR* ident, BSTR* tag, BSTR* extra) override;
    HRESULT WOM_STDCALL GetUserIdentity(BSTR* ident, BSTR* tag) override;
    HRESULT WOM_STDCALL GetProxyUser(BSTR* user) override;
    HRESULT WOM_STDCALL GetProxyPassword(BSTR* password) override;

  private:
    void* FindInterface(const IID& iid, Op* query) override;
    IUnknown* Identity() override { return static_cast<IHostHelper*>(this); }
};

class HostCounter final : public IHostCounter, public KitObject {
  public:
    explicit HostCounter(std::shared_ptr<HostCore> core);

    HRESULT WOM_STDCALL QueryInterface(const IID& iid, void** object) override;
    ULONG WOM_STDCALL AddRef() override;
    ULONG WOM_STDCALL Release() override;

    HRESULT WOM_STDCALL GetCount(int32_t* count) override;

  private:
    void* FindInterface(const IID& iid, Op* query) override;
    IUnknown* Identity() override { return static_cast<IHostCounter*>(this); }
};

class LocalCache final : public ILocalCache, public KitObject {
  public:
    explicit LocalCache(std::shared_ptr<HostCore> core);

    HRESULT WOM_STDCALL QueryInterface(const IID& iid, void** object) override;
    ULONG WOM_STDCALL AddRef() override;
    ULONG WOM_STDCALL Release() override;

    HRESULT WOM_STDCALL HasDisc(IHostDisc* disc, int32_t* held) override;
    HRESULT WOM_STDCALL GetList(IHostDisc* disc, ILocalCacheList** list) override;
    HRESULT WOM_STDCALL DeleteList(BSTR disc_key) override;
    HRESULT WOM_STDCALL StoreList(BSTR disc_key, ILocalCacheList* list) override;

  private:
    void* FindInterface(const IID& iid, Op* query) override;
    IUnknown* Identity() override { return static_cast<ILocalCache*>(this); }
};

class HostCacheList final : public ILocalCacheList, public KitObject {
  public:
    HostCacheList(std::shared_ptr<HostCore> core, std::u16string disc_key, CacheList list);

    HRESULT WOM_STDCALL QueryInterface(const IID& iid, void** object) override;
    ULONG WOM_STDCALL AddRef() override;
    ULONG WOM_STDCALL Release() override;

    HRESULT WOM_STDCALL RemoveEntry(BSTR work_order_id, int32_t track) override;
    HRESULT WOM_STDCALL GetDate(BSTR* date) override;
    HRESULT WOM_STDCALL GetCount(int32_t* count) override;
    HRESULT WOM_STDCALL GetEntry(int32_t index, ILocalCacheEntry** entry) override;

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

  protected:
    ~RequestView() = default;
};
struct KeyView : public ICacheEntryKey {
    HRESULT WOM_STDCALL GetTrackNumber(int32_t* track) final { return KeyTrackNumber(track); }
    virtual HRESULT KeyTrackNumber(int32_t* track) = 0;

  protected:
    ~KeyView() = default;
};

class HostCacheEntry final : public ILocalCacheEntry,
                             public RequestView,
                             public KeyView,
                             public KitObject {
  public:
    HostCacheEntry(std::shared_ptr<HostCore> core, CacheEntry entry);

    HRESULT WOM_STDCALL QueryInterface(const IID& iid, void** object) override;
    ULONG WOM_STDCALL AddRef() override;
    ULONG WOM_STDCALL Release() override;

    HRESULT WOM_STDCALL GetWorkOrderId(BSTR* work_order_id) override;
    HRESULT WOM_STDCALL GetPriority(int32_t* priority) override;
    HRESULT WOM_STDCALL GetLifetimeCount(int32_t* count) override;
    HRESULT WOM_STDCALL GetLifetimeUnit(BSTR* unit) override;

    HRESULT WOM_STDCALL GetGeneratorName(BSTR* name) override;
    HRESULT WOM_STDCALL GetGeneratorVersion(BSTR* version) override;
    HRESULT RequestTrackNumber(int32_t* track) override;
    HRESULT WOM_STDCALL GetParameters(BSTR* parameters) override;

    HRESULT KeyTrackNumber(int32_t* track) override;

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
    // The disc's cache list is not copied; it stays in the state under the key.
    HostDisc(std::shared_ptr<HostCore> core, const Disc& disc);

    HRESULT WOM_STDCALL QueryInterface(const IID& iid, void** object) override;
    ULONG WOM_STDCALL AddRef() override;
    ULONG WOM_STDCALL Release() override;

    HRESULT WOM_STDCALL GetMediaId(BSTR* media_id) override;
    HRESULT WOM_STDCALL GetMui(BSTR* mui) override;
    HRESULT WOM_STDCALL GetDiscKey(BSTR* disc_key) override;
    HRESULT WOM_STDCALL GetSkipFlag(int32_t* skip) override;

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
