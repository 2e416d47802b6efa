// The common part of every host-kit object: its reference count, its place in the live counts,
// and the answers every method gives when it is called after the last release.
//
// An object starts with one reference, the one handed out. At the last Release it is retired:
// it leaves the live counts, gives up what it holds (a list's or an entry's copy), and stays
// allocated as an empty shell, owned by its host, so a call on a released object (a reference
// used after it was given back) is counted as a misuse and answered with E_UNEXPECTED instead
// of touching freed memory. The host keeps the last kRetiredKept shells and frees older ones,
// and the rest go with the Host and every other live object of that host, so a long session
// does not keep everything it ever released. An object that is never released keeps its host's
// state alive: the leak shows in the live counts (and to a leak checker).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "hostkit/faults.h"
#include "platform/checked.h"
#include "zelt/host.h"

namespace hostkit {

class HostCore;

enum class Kind : uint32_t {
    kControl,
    kOptions,
    kHelper,  // IHostHelper with its IHostProxyCredentials view
    kCounter,
    kLocalCache,
    kCacheList,
    kCacheEntry,  // ILocalCacheEntry with its IFingerprintRequest and ICacheEntryKey views
    kDisc,        // IHostDisc with its IHostDiscStatus view
    kCount
};
inline constexpr uint32_t kKindCount = static_cast<uint32_t>(Kind::kCount);

// Released objects a host keeps as shells to catch late calls; older ones are freed.
inline constexpr size_t kRetiredKept = 4096;

int32_t live_objects();
/* Host-kit objects of every host in the process that are referenced now. */
int32_t allocated_objects();
/* Host-kit objects of every host in the process that are allocated now: the referenced ones
   and the released shells still kept. */
uint32_t misuse_count();
/* Calls made on host-kit objects after their last release, AddRef and Release included, in the
   whole process since it started. */
uint32_t refs_of(IUnknown* object);
/* The reference count of a host-kit object given through any of its interfaces, read without
   a reference or a call counted; 0 for null, an object that is not the kit's, or one that was
   released. */

class KitObject {
  public:
    virtual ~KitObject();
    /* Run only by the core that retired the object. */
    KitObject(const KitObject&) = delete;
    KitObject& operator=(const KitObject&) = delete;

    // References held now; 0 once released.
    uint32_t refs() const { return refs_.load(); }
    Kind kind() const { return kind_; }

  protected:
    KitObject(std::shared_ptr<HostCore> core, Kind kind);
    /* An object of core (not null) with one reference, the one handed out, counted live in the
       process and in core under kind, and as made. */

    // IUnknown for the final classes.
    uint32_t DoAddRef();
    /* The new reference count; 0, with a misuse counted, on a released object. */
    uint32_t DoRelease();
    /* The new reference count; 0, with a misuse counted, on a released object. The last
       release takes the object out of the live counts, drops its contents (DropContents) and
       hands it to its core, which may go with it: the caller touches nothing of the object
       afterwards. */
    WOM_WUR HRESULT DoQueryInterface(const IID& iid, void** object);
    /* E_POINTER for a null object; otherwise *object is set, to null on every failure. The
       kit's own recognition interface gives the object itself without a reference or a call
       counted, released or not (kit_object_of). A released object answers E_UNEXPECTED, a
       misuse. IUnknown gives Identity() with a new reference, never counted or caught. An
       interface FindInterface does not name gives E_NOINTERFACE, uncounted. One it names is
       counted and decided under its query operation: a failing rule, or one with empty_output,
       gives the rule's result and no interface; otherwise the interface with a new reference
       and the decision's result (S_OK, or a rule's succeeding one). */

    bool Usable() const;
    /* False, with the misuse counted, once the object has been released. */
    // Only while Usable().
    HostCore& core() const { return *core_; }
    const std::shared_ptr<HostCore>& core_ptr() const { return core_; }
    Decision Decide(Op op);
    /* Counts the call and decides it for this object's target() (FaultTable::Decide). Only
       while Usable(). */
    Decision Decide(Op op, std::u16string_view target, std::u16string_view also = {});
    /* The same for the given keys. */

    // At the last release: lets go of whatever the object holds that a released shell need not
    // keep. Nothing reads it after that, since every method of a released object refuses first.
    virtual void DropContents() {}

    virtual void* FindInterface(const IID& iid, Op* query) = 0;
    /* The interface for iid, with *query set to the operation a query for it counts as; null
       (query untouched) when the object does not offer it. No reference is added. IUnknown is
       handled before. */
    // The object's key for fault targets: disc key or work order id; empty for none.
    virtual std::u16string_view target() const { return {}; }
    virtual IUnknown* Identity() = 0;
    /* The object as IUnknown (its first interface), without a reference. */

    // Whole answers of a method, in this order: outputs given are set to null (texts and
    // interfaces), a released object answers E_UNEXPECTED (a misuse, not a call of op), the
    // call is counted and decided, a null output gives E_POINTER, and only then is the value
    // read through get (or made through make).
    template <typename Get>
    WOM_WUR HRESULT AnswerText(Op op, BSTR* out, Get get);
    /* One text: get returns a reference to one that outlives the call. A failing rule or
       empty_output leaves *out null with the rule's result; otherwise a new BSTR the caller
       frees, E_OUTOFMEMORY (nothing stored) when it cannot be made. */
    template <size_t N, typename Get>
    WOM_WUR HRESULT AnswerTexts(Op op, const std::array<BSTR*, N>& outs, Get get);
    /* The same for several texts, all made or none: get returns the texts in output order, and
       a null among outs gives E_POINTER with every other output null. */
    template <typename T, typename Get>
    WOM_WUR HRESULT AnswerValue(Op op, T* out, Get get);
    /* A number, stored in *out (untouched on E_UNEXPECTED and E_POINTER): on a failing rule
       only with fill_output (get's value) and the rule's result; on success get's value, or 0
       with empty_output. */
    template <typename I, typename Make>
    WOM_WUR HRESULT AnswerObject(Op op, I** out, Make make);
    /* A new object: make(I** made) stores one with its first reference, the caller's once it
       is in *out, and answers S_OK, or answers why not (E_OUTOFMEMORY, kHostKitNotFound, ...);
       a null made with a success is E_OUTOFMEMORY. A failing rule or empty_output gives its
       result without calling make. */

  private:
    std::atomic<uint32_t> refs_{1};
    std::shared_ptr<HostCore> core_;
    const Kind kind_;
};

WOM_WUR HRESULT put_text(std::u16string_view text, BSTR* out);
/* A new BSTR with text (zero characters included) into *out, out not null: S_OK, the caller
   freeing it with SysFreeString; E_OUTOFMEMORY, nothing stored, when it cannot be made. */
void free_text(BSTR* out);
/* Frees *out (a null BSTR is allowed) and sets it to null; out itself must not be null. */
std::u16string text_of(BSTR text);
/* A copy of the BSTR's text, its recorded length; a null BSTR reads as empty. Throws
   std::bad_alloc when memory runs out. */
// A new object, or null when memory runs out (while making it or copying what it holds).
template <typename T, typename... Args>
T* make_object(Args&&... args) noexcept {
    try {
        return new T(std::forward<Args>(args)...);
    } catch (...) {
        return nullptr;
    }
}

template <typename Get>
HRESULT KitObject::AnswerText(Op op, BSTR* out, Get get) {
    return AnswerTexts<1>(op, {out}, [&get] { return std::array<std::u16string_view, 1>{get()}; });
}

template <size_t N, typename Get>
HRESULT KitObject::AnswerTexts(Op op, const std::array<BSTR*, N>& outs, Get get) {
    bool all_given = true;
    for (BSTR* out : outs) {
        if (out != nullptr) {
            *out = nullptr;
        } else {
            all_given = false;
        }
    }
    if (!Usable()) {
        return E_UNEXPECTED;
    }
    const Decision decision = Decide(op);
    if (!all_given) {
        return E_POINTER;
    }
    if (decision.failed() || decision.empty_output) {
        return decision.result;
    }
    const std::array<std::u16string_view, N> texts = get();
    for (size_t i = 0; i < N; ++i) {
        if (FAILED(put_text(texts[i], outs[i]))) {
            for (size_t made = 0; made < i; ++made) {
                free_text(outs[made]);
            }
            return E_OUTOFMEMORY;
        }
    }
    return decision.result;
}

template <typename T, typename Get>
HRESULT KitObject::AnswerValue(Op op, T* out, Get get) {
    if (!Usable()) {
        return E_UNEXPECTED;
    }
    const Decision decision = Decide(op);
    if (out == nullptr) {
        return E_POINTER;
    }
    if (decision.failed()) {
        if (decision.fill_output) {
            *out = get();
        }
        return decision.result;
    }
    *out = decision.empty_output ? T{} : get();
    return decision.result;
}

template <typename I, typename Make>
HRESULT KitObject::AnswerObject(Op op, I** out, Make make) {
    if (out != nullptr) {
        *out = nullptr;
    }
    if (!Usable()) {
        return E_UNEXPECTED;
    }
    const Decision decision = Decide(op);
    if (out == nullptr) {
        return E_POINTER;
    }
    if (decision.failed() || decision.empty_output) {
        return decision.result;
    }
    I* made = nullptr;
    const HRESULT answer = make(&made);
    if (FAILED(answer) || made == nullptr) {
        return FAILED(answer) ? answer : E_OUTOFMEMORY;
    }
    *out = made;
    return decision.result;
}

}  // namespace hostkit
