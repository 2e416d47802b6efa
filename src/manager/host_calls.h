// The host's "give me an object" requests, with the view the caller wants queried at once. A
// host that answers success with no object is treated as failing with E_POINTER.
#pragma once

#include <cstdint>

#include "platform/checked.h"
#include "platform/com/com_ptr.h"
#include "zelt/host.h"

// The helper of that kind, queried for iid into *result (empty on failure). The HRESULT of the
// request or of the query.
template <typename T>
WOM_WUR HRESULT host_get_helper(IHostControl* host, int32_t kind, const IID& iid,
                                ComPtr<T>* result) {
    result->reset();
    if (host == nullptr) {
        return E_POINTER;
    }
    ComPtr<IUnknown> helper;
    HRESULT hr = host->GetHelper(kind, helper.out());
    if (FAILED(hr)) {
        return hr;
    }
    if (!helper) {
        return E_POINTER;
    }
    return helper.As(iid, result);
}

// The host's options into *options (empty on failure); the request's HRESULT.
WOM_WUR inline HRESULT host_get_options(IHostControl* host, ComPtr<IHostOptions>* options) {
    options->reset();
    if (host == nullptr) {
        return E_POINTER;
    }
    HRESULT hr = host->GetOptions(options->out());
    if (SUCCEEDED(hr) && !*options) {
        hr = E_POINTER;
    }
    return hr;
}
