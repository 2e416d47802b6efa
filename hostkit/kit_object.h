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

// Host-kit objects of every host in the process that are referenced now.
int32_t live_objects();
// Host-kit objects of every host in the process that are allocated now: the referenced ones and
// the released shells still kept.
int32_t allocated_objects();
// Calls made on host-kit objects after their last release, AddRef and Release included.
uint32_t misuse_count();
// The reference count of a host-kit object given through any of its interfaces; 0 for null or
// an object that is not the kit's (or was released).
uint32_t refs_of(IUnknown* object);

class KitObject {
  public:
    virtual ~KitObject();
    KitObject(const KitObject&) = delete;
    KitObject& operator=(const KitObject&) = delete;

    // References held now; 0 once released.
    uint32_t refs() const { return refs_.load(); }
    Kind kind() const { return kind_; }

  protected:
    KitObject(std::shared_ptr<HostCore> core, Kind kind);

    // IUnknown for the final classes. AddRef and Release answer the new count (0 and a misuse
    // on a released object); the last Release retires the object. QueryInterface answers
    // IUnknown always, the interfaces FindInterface names as their query rules decide.
    uint32_t DoAddRef();
    uint32_t DoRelease();
    WOM_WUR HRESULT DoQueryInterface(const IID& iid, void** object);

    // False, with the misuse counted, once the object has been released.
    bool Usable() const;
    // Only while Usable().
    HostCore& core() const { return *core_; }
    const std::shared_ptr<HostCore>& core_ptr() const { return core_; }
    // Counts the call and decides it for this object's target, or for the given ones.
    Decision Decide(Op op);
    Decision Decide(Op op, std::u16string_view target, std::u16string_view also = {});

    // At the last release: lets go of whatever the object holds that a released shell need not
    // keep. Nothing reads it after that, since every method of a released object refuses first.
    virtual void DropContents() {}

    // The interface for iid and the operation a query for it counts as; null when the object
    // does not offer it. IUnknown is handled before.
    virtual void* FindInterface(const IID& iid, Op* query) = 0;
    // The object's key for fault targets: disc key or work order id; empty for none.
    virtual std::u16string_view target() const { return {}; }
    // The object as IUnknown (its first interface).
    virtual IUnknown* Identity() = 0;

    // Whole answers of a method with one output: the call is counted and decided, a null
    // output gives E_POINTER, and the value is read (through get) only for a usable object.
    // For a text, get returns a reference to one that outlives the call.
    template <typename Get>
    WOM_WUR HRESULT AnswerText(Op op, BSTR* out, Get get);
    // The same for several texts, all made or none: get returns the texts in output order.
    template <size_t N, typename Get>
    WOM_WUR HRESULT AnswerTexts(Op op, const std::array<BSTR*, N>& outs, Get get);
    // A number; on a failure written only with fill_output, as 0 with empty_output.
    template <typename T, typename Get>
    WOM_WUR HRESULT AnswerValue(Op op, T* out, Get get);
    // make(I** made) stores a new object with its first reference, or answers why not
    // (E_OUTOFMEMORY, kHostKitNotFound, ...).
    template <typename I, typename Make>
    WOM_WUR HRESULT AnswerObject(Op op, I** out, Make make);

  private:
    std::atomic<uint32_t> refs_{1};
    std::shared_ptr<HostCore> core_;
    const Kind kind_;
};

// A new BSTR with the text into *out; E_OUTOFMEMORY (nothing stored) when it cannot be made.
WOM_WUR HRESULT put_text(std::u16string_view text, BSTR* out);
// Frees *out and empties it.
void free_text(BSTR* out);
// The BSTR's text; a null BSTR reads as empty.
std::u16string text_of(BSTR text);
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
