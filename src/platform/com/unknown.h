// IUnknown, the root of every COM-style interface the host and the module exchange.
#pragma once

#include <cstdint>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

// The interface itself, WOM_STDCALL and IID_IUnknown are the SDK's (zelt/com.h), so hosts,
// plug-ins and the module agree on one layout.
