// The plug-in's own record of a work order: which generator it belongs to and what the manager
// said it is for. The fingerprint needs none of it; it is kept so a debugger attached to a host
// can tell which request a generator serves.
#pragma once

#include <string>

#include "zelt/plugin.h"

struct PluginWorkOrder {
    SigGenHandle generator = nullptr;
    bool described = false;
    std::string generator_name;
    std::string generator_version;
    std::string work_order_id;
    std::string parameters;
};

void describe_work_order(PluginWorkOrder* work_order, const char* generator_name,
                         const char* generator_version, const char* work_order_id,
                         const char* parameters);
/* Copies the four texts into work_order (not null) and marks it described; a null text is kept
   as empty. Throws std::bad_alloc when memory runs out, with some texts replaced and described
   as it was. */
