// The three IUnknown methods every host object forwards to its KitObject part. Internal.
#pragma once

// Expands to out-of-class, non-inline definitions, so use it once per class, in a source file, at
// namespace scope; in a header they would be defined repeatedly. Class must itself declare all
// three methods and reach DoQueryInterface, DoAddRef and DoRelease unqualified.
#define HOSTKIT_UNKNOWN_METHODS(Class)                                         \
    HRESULT WOM_STDCALL Class::QueryInterface(const IID& iid, void** object) { \
        return DoQueryInterface(iid, object);                                  \
    }                                                                          \
    ULONG WOM_STDCALL Class::AddRef() {                                        \
        return DoAddRef();                                                     \
    }                                                                          \
    ULONG WOM_STDCALL Class::Release() {                                       \
        return DoRelease();                                                    \
    }
