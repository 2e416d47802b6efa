#include "hostkit/kit_object.h"

#include "hostkit/host_core.h"
#include "platform/com/bstr.h"
#include "platform/com/guid.h"

namespace hostkit {

namespace {

std::atomic<int32_t> g_live{0};
std::atomic<int32_t> g_allocated{0};
std::atomic<uint32_t> g_misuse{0};

// Asked of an object to learn whether it is one of ours; answered without a fault rule, a call
// count or a reference, so looking never changes what a test counts.
constexpr IID kIidKitObject = make_guid("6B1F3C52-0F4E-4C7A-9B55-3E1D2A7C9F01");

}  // namespace

int32_t live_objects() {
    return g_live.load();
}

int32_t allocated_objects() {
    return g_allocated.load();
}

uint32_t misuse_count() {
    return g_misuse.load();
}

KitObject* kit_object_of(IUnknown* object) {
    if (object == nullptr) {
        return nullptr;
    }
    void* found = nullptr;
    if (object->QueryInterface(kIidKitObject, &found) != S_OK) {
        return nullptr;
    }
    return static_cast<KitObject*>(found);
}

uint32_t refs_of(IUnknown* object) {
    KitObject* kit = kit_object_of(object);
    return kit == nullptr ? 0 : kit->refs();
}

HostCore::~HostCore() {
    for (KitObject* object : retired_) {
        delete object;
    }
}

void HostCore::Retire(KitObject* object) {
    KitObject* oldest = nullptr;
    {
        std::lock_guard<std::mutex> hold(retired_lock_);
        try {
            retired_.push_back(object);
        } catch (...) {
            // Without room to keep it the object stays allocated: freeing it would turn a later
            // misuse into a use of freed memory.
            return;
        }
        if (retired_.size() > kRetiredKept) {
            oldest = retired_.front();
            retired_.pop_front();
        }
    }
    delete oldest;
}

KitObject::KitObject(std::shared_ptr<HostCore> core, Kind kind)
    : core_(std::move(core)), kind_(kind) {
    g_live.fetch_add(1);
    g_allocated.fetch_add(1);
    core_->live[static_cast<uint32_t>(kind_)].fetch_add(1);
    core_->made.fetch_add(1);
}

KitObject::~KitObject() {
    g_allocated.fetch_sub(1);
}

bool KitObject::Usable() const {
    if (refs_.load() == 0) {
        g_misuse.fetch_add(1);
        return false;
    }
    return true;
}

Decision KitObject::Decide(Op op) {
    return core_->faults.Decide(op, target());
}

Decision KitObject::Decide(Op op, std::u16string_view target, std::u16string_view also) {
    return core_->faults.Decide(op, target, also);
}

uint32_t KitObject::DoAddRef() {
    uint32_t current = refs_.load();
    do {
        if (current == 0) {
            g_misuse.fetch_add(1);
            return 0;
        }
    } while (!refs_.compare_exchange_weak(current, current + 1));
    return current + 1;
}

uint32_t KitObject::DoRelease() {
    uint32_t current = refs_.load();
    do {
        if (current == 0) {
            g_misuse.fetch_add(1);
            return 0;
        }
    } while (!refs_.compare_exchange_weak(current, current - 1));
    if (current > 1) {
        return current - 1;
    }
    g_live.fetch_sub(1);
    DropContents();
    // The core may go with this last reference, and this object with it: nothing of the object
    // is touched after the hand-over.
    std::shared_ptr<HostCore> core = std::move(core_);
    core->live[static_cast<uint32_t>(kind_)].fetch_sub(1);
    core->Retire(this);
    return 0;
}

HRESULT KitObject::DoQueryInterface(const IID& iid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (iid == kIidKitObject) {
        *object = this;
        return S_OK;
    }
    if (!Usable()) {
        return E_UNEXPECTED;
    }
    if (iid == IID_IUnknown) {
        DoAddRef();
        *object = Identity();
        return S_OK;
    }
    Op query = Op::kCount;
    void* found = FindInterface(iid, &query);
    if (found == nullptr) {
        return E_NOINTERFACE;
    }
    const Decision decision = Decide(query);
    if (decision.failed() || decision.empty_output) {
        return decision.result;
    }
    DoAddRef();
    *object = found;
    return decision.result;
}

HRESULT put_text(std::u16string_view text, BSTR* out) {
    BSTR made = SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
    if (made == nullptr) {
        return E_OUTOFMEMORY;
    }
    *out = made;
    return S_OK;
}

void free_text(BSTR* out) {
    SysFreeString(*out);
    *out = nullptr;
}

std::u16string text_of(BSTR text) {
    return text == nullptr ? std::u16string()
                           : std::u16string(bstr_chars(text), SysStringLen(text));
}

}  // namespace hostkit
