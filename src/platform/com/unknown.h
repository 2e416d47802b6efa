// IUnknown, the root of every COM-style interface the host and the module exchange.
#pragma once

#include <cstdint>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

// The calling convention of COM methods: __stdcall on 32-bit Windows, the default elsewhere.
#if defined(_WIN32) && !defined(_WIN64)
#define WOM_STDCALL __stdcall
#else
#define WOM_STDCALL
#endif

inline constexpr IID IID_IUnknown = make_guid("00000000-0000-0000-C000-000000000046");

class IUnknown {
  public:
    virtual HRESULT WOM_STDCALL QueryInterface(const IID& iid, void** object) = 0;
    virtual uint32_t WOM_STDCALL AddRef() = 0;
    virtual uint32_t WOM_STDCALL Release() = 0;

  protected:
    // Objects go away through Release, never through a delete of the interface; no virtual
    // destructor either, since it would take a slot in the vtable COM defines.
    ~IUnknown() = default;
};
