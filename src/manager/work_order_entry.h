// One plug-in's share of a work order. A work order is the chain of its entries; the host holds
// the first, the manager everything the entries own.
#pragma once

#include <cstdint>

#include "platform/com/bstr_holder.h"
#include "platform/plat_block.h"
#include "zelt/plugin.h"

struct SigGenPlugin;

struct WorkOrderEntry : PlatBlock {
    BstrHolder mui;            // from the disc
    BstrHolder media_id;       // from the disc
    BstrHolder work_order_id;  // from the cache entry; empty for an every-track plug-in
    int32_t track = 0;
    PluginWorkOrderHandle work_order = nullptr;
    SigGenHandle generator = nullptr;  // null once released
    SigGenInterface* siggen = nullptr;
    PluginWorkOrderInterface* workorder = nullptr;
    WorkOrderEntry* next = nullptr;
};

// One request while a work order is made: the plug-in to run, the cache entry's work order id
// and the parameter text (both owned, either may be null).
struct WorkRequest {
    SigGenPlugin* plugin;
    BSTR work_order_id;
    BSTR parameters;
};

// The requests of one creation; frees their texts.
class RequestList : public PlatArray<WorkRequest> {
  public:
    RequestList() = default;
    ~RequestList() { Clear(); }
    void Clear() {
        for (WorkRequest& request : *this) {
            SysFreeString(request.work_order_id);
            SysFreeString(request.parameters);
        }
        PlatArray<WorkRequest>::Clear();
    }
    // Takes both texts whether or not the request could be added.
    bool Add(SigGenPlugin* plugin, BSTR work_order_id, BSTR parameters) {
        if (Append(WorkRequest{plugin, work_order_id, parameters})) {
            return true;
        }
        SysFreeString(work_order_id);
        SysFreeString(parameters);
        return false;
    }
};
