// Finding the plug-ins at start: every "zelt*" library of the directory whose tables pass is
// recorded, then unloaded again until a work order needs it.
#include "manager/manager_text.h"
#include "manager/sig_gen_plugin.h"
#include "manager/work_order_manager.h"
#include "platform/os/dirsearch.h"
#include "platform/os/path_form.h"
#include "platform/text.h"

namespace {

// directory, a separator unless it ends with one, then name, into out (kPluginPathChars with
// the terminator); false when that does not fit.
bool join_path(const char16_t* directory, const char16_t* name, char16_t* out) {
    uint32_t dir_length = wide_length(directory);
    uint32_t name_length = wide_length(name);
    bool separator = dir_length == 0 || directory[dir_length - 1] != kOsPathSeparator;
    uint64_t total = uint64_t{dir_length} + (separator ? 1 : 0) + name_length;
    if (total >= kPluginPathChars) {
        return false;
    }
    uint32_t at = 0;
    for (uint32_t i = 0; i < dir_length; ++i) {
        out[at++] = directory[i];
    }
    if (separator) {
        out[at++] = kOsPathSeparator;
    }
    for (uint32_t i = 0; i < name_length; ++i) {
        out[at++] = name[i];
    }
    out[at] = 0;
    return true;
}

BSTR wide_from_ansi(const char* text) {
    TempText<char16_t> wide = text_ansi_to_wide(text);
    return wide ? SysAllocString(wide.get()) : nullptr;
}

}  // namespace

bool CWorkOrderManager::ScanPlugins(const char16_t* directory) {
    char16_t pattern[kPluginPathChars];
    if (!join_path(directory, kOsPluginPattern, pattern)) {
        return false;
    }
    OsFindData found{};
    OsFind search = os_find_first(pattern, &found);
    if (search == nullptr) {
        return false;
    }
    do {
        char16_t path[kPluginPathChars];
        if (join_path(directory, found.name, path) && !ScanOne(path)) {
            break;
        }
    } while (os_find_next(search, &found));
    os_find_close(search);
    return true;
}

bool CWorkOrderManager::ScanOne(const char16_t* path) {
    OpenPlugin plugin;
    if (!plugin_load_tables(path, &plugin)) {
        return true;
    }
    bool go_on = true;
    if (plugins_ == nullptr) {
        plugins_ = new (std::nothrow) PluginList();
    }
    if (plugins_ == nullptr) {
        go_on = false;
    } else {
        auto* record = new (std::nothrow) SigGenPlugin();
        if (record != nullptr) {
            record->generator_name.reset(wide_from_ansi(plugin.siggen->GeneratorName()));
            record->generator_version.reset(wide_from_ansi(plugin.siggen->GeneratorVersion()));
            record->first_value = plugin.workorder->FirstValue();
            record->second_value = plugin.workorder->SecondValue();
            for (uint32_t i = 0; i < kPluginPathChars && path[i] != 0; ++i) {
                record->library_path[i] = path[i];
            }
            // A record short of memory is left out like a library that failed its checks.
            if (!record->generator_name || !record->generator_version ||
                !plugins_->Append(record)) {
                delete record;
            }
        }
    }
    // The record keeps what the work orders need; the library is loaded again for each.
    (void)os_library_unload(plugin.library);
    return go_on;
}

void CWorkOrderManager::ReleasePluginRecords() {
    if (plugins_ == nullptr) {
        return;
    }
    for (SigGenPlugin* record : *plugins_) {
        delete record;
    }
    delete plugins_;
    plugins_ = nullptr;
}
