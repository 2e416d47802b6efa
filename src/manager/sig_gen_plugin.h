// One signature-generator plug-in found at start: what its tables said then and where it lies.
// The manager's plug-in list owns the records, in the order the directory search gave them.
#pragma once

#include <cstdint>

#include "platform/com/bstr_holder.h"
#include "platform/os/dynlib.h"
#include "platform/plat_block.h"
#include "zelt/plugin.h"

// Characters of a plug-in path, terminator included (MAX_PATH).
inline constexpr uint32_t kPluginPathChars = 260;

struct SigGenPlugin : PlatBlock {
    BstrHolder generator_name;     // "siggen" name at scan time
    BstrHolder generator_version;  // "siggen" version at scan time
    int32_t first_value = 0;       // "workorder" values at scan time, kept as given
    int32_t second_value = 0;
    char16_t library_path[kPluginPathChars] = {};
    int32_t always = 0;  // 1: runs for every track
};

using PluginList = PlatArray<SigGenPlugin*>;

// A plug-in loaded for one work order entry, its tables checked.
struct OpenPlugin {
    OsLibrary library = nullptr;
    SigGenInterface* siggen = nullptr;
    PluginWorkOrderInterface* workorder = nullptr;
};

bool plugin_load_tables(const char16_t* path, OpenPlugin* plugin);
/* Loads the library at path and takes its two tables when they have the revisions and the
   entries the manager calls. True with the library loaded and *plugin filled; false with
   nothing loaded. */

bool plugin_open(const SigGenPlugin& record, OpenPlugin* plugin);
/* Loads the recorded plug-in again for a work order: true when its tables pass, it still names
   the recorded generator (letter case aside) and ModuleStart(0) answers nonzero; the caller
   then owns one load of plugin->library. False with nothing loaded. */
