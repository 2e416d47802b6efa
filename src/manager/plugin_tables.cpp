// Loading a plug-in library and taking its "siggen" and "workorder" tables.
#include "manager/sig_gen_plugin.h"
#include "platform/strings.h"
#include "platform/text.h"

namespace {

// Besides the revisions, every entry the manager calls must be there: a table with a gap would
// otherwise be found out by a jump to address 0 in the middle of a work order.
bool siggen_acceptable(const SigGenInterface* table) {
    return table != nullptr && table->header.table_revision == ZELT_TABLE_REVISION &&
           table->interface_revision == ZELT_SIGGEN_REVISION && table->CreateGenerator &&
           table->ReleaseGenerator && table->GeneratorName && table->GeneratorVersion &&
           table->ProcessAudio && table->DataSize && table->CopyData;
}

bool workorder_acceptable(const PluginWorkOrderInterface* table) {
    return table != nullptr && table->header.table_revision == ZELT_TABLE_REVISION &&
           table->interface_revision == ZELT_WORKORDER_REVISION && table->FirstValue &&
           table->SecondValue && table->CreateWorkOrder && table->ReleaseWorkOrder &&
           table->DescribeWorkOrder;
}

// The recorded wide text, back in the ANSI code page, against the plug-in's text now.
bool same_text(const BstrHolder& recorded, const char* fresh) {
    if (recorded.length() == 0 || !plat_has_text(fresh)) {
        return false;
    }
    TempText<char> narrow = text_wide_to_ansi(bstr_chars(recorded.get()));
    return narrow && plat_stricmp(narrow.get(), fresh) == 0;
}

void unload(OpenPlugin* plugin) {
    // A library the system will not unload stays mapped; nothing else can be done about it.
    (void)os_library_unload(plugin->library);
    *plugin = OpenPlugin{};
}

}  // namespace

bool plugin_load_tables(const char16_t* path, OpenPlugin* plugin) {
    *plugin = OpenPlugin{};
    plugin->library = os_library_load(path);
    if (plugin->library == nullptr) {
        return false;
    }
    auto query = reinterpret_cast<ZeltModuleQueryInterfaceFn>(
        os_library_symbol(plugin->library, ZELT_QUERY_INTERFACE_EXPORT));
    if (query == nullptr) {
        unload(plugin);
        return false;
    }
    plugin->siggen = reinterpret_cast<SigGenInterface*>(query(ZELT_SIGGEN_INTERFACE));
    if (!siggen_acceptable(plugin->siggen)) {
        unload(plugin);
        return false;
    }
    plugin->workorder =
        reinterpret_cast<PluginWorkOrderInterface*>(query(ZELT_WORKORDER_INTERFACE));
    if (!workorder_acceptable(plugin->workorder)) {
        unload(plugin);
        return false;
    }
    return true;
}

bool plugin_open(const SigGenPlugin& record, OpenPlugin* plugin) {
    if (!plugin_load_tables(record.library_path, plugin)) {
        return false;
    }
    // A library replaced since the scan by another generator is not the one the requests name.
    if (!same_text(record.generator_name, plugin->siggen->GeneratorName()) ||
        !same_text(record.generator_version, plugin->siggen->GeneratorVersion())) {
        unload(plugin);
        return false;
    }
    ZeltModuleStartFn start = plugin->siggen->header.ModuleStart;
    if (start == nullptr || start(0) == 0) {
        unload(plugin);
        return false;
    }
    return true;
}
