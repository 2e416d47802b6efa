// The three IUnknown methods every host object forwards to its KitObject part. Internal.
#pragma once

#define HOSTKIT_UNKNOWN_METHODS(Class)                                         \
    HRESULT WOM_STDCALL Class::QueryInterface(const IID& iid, void** object) { \
        return DoQueryInterface(iid, object);                                  \
    }                                                                          \
    uint32_t WOM_STDCALL Class::AddRef() {                                     \
        return DoAddRef();                                                     \
    }                                                                          \
    uint32_t WOM_STDCALL Class::Release() {                                    \
        return DoRelease();                                                    \
    }
