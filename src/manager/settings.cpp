// The plug-in switch: a plug-in that runs for every track from the next work order on.
#include "manager/manager_constants.h"
#include "manager/manager_text.h"
#include "manager/work_order_manager.h"

int32_t CWorkOrderManager::SetPluginAlways(const char16_t* path, int32_t flag) {
    if (path == nullptr) {
        return kPluginAlwaysNoSuchPath;
    }
    if (plugins_ == nullptr) {
        return kPluginAlwaysNoPlugins;
    }
    // Only the path the scan built names the plug-in: letter case aside, the same form.
    for (SigGenPlugin* plugin : *plugins_) {
        if (wide_equal_nocase(plugin->library_path, path)) {
            plugin->always = flag != 0 ? 1 : 0;
            return kPluginAlwaysSet;
        }
    }
    return kPluginAlwaysNoSuchPath;
}
