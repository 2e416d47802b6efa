/*
 * Builds a host state in memory and saves it in one call at the end, so a failed probe leaves the
 * state file untouched. The generator's name and version come from the options, with a plug-in
 * probe filling in whichever is empty. A tag made from the file names then runs through the disc's
 * ids and the work order ids, and every track's request carries the same generator and parameters.
 */
#include <cstdio>

#include "codes/code_names.h"
#include "commands.h"
#include "default_paths.h"
#include "disc_tag.h"
#include "hostkit/host_kit.h"
#include "plugin_check.h"
#include "wide_text.h"

namespace {

constexpr int32_t kRequestPriority = 5;
constexpr int32_t kRequestLifetimeWeeks = 4;

}  // namespace

int run_init(const InitOptions& options) {
    std::string name = options.generator;
    std::string version = options.generator_version;
    // With both given, no plug-in is probed, so init then works without a usable one.
    if (name.empty() || version.empty()) {
        std::string plugin = options.plugin.empty()
                                 ? default_plugin_directory() + "/zeltchromaprint.so"
                                 : options.plugin;
        PluginReport probe = probe_plugin(plugin);
        if (!probe.passed()) {
            std::fprintf(stderr,
                         "wom-host: %s is not a usable plug-in: %s; name the generator with "
                         "--generator and --generator-version\n",
                         plugin.c_str(), probe.failure().c_str());
            return kExitUsage;
        }
        // A value from the options wins over the probed one, so name and version may come from
        // different sources.
        name = name.empty() ? probe.generator_name : name;
        version = version.empty() ? probe.generator_version : version;
    }

    const std::string tag = disc_tag(options.files);
    hostkit::HostState state;
    state.client_name = u"wom-host";
    state.client_ident = u"wom-host-client";
    state.client_tag = u"wom-host-client-tag";
    hostkit::Disc disc;
    // The same text as disc_key_for makes from these files; the two must change together.
    disc.key = to_utf16("disc-" + tag);
    disc.media_id = to_utf16("media-" + tag);
    disc.mui = to_utf16("mui-" + tag);
    hostkit::CacheList list;
    list.date = hostkit::cache_date_from_today(0);
    for (size_t i = 0; i < options.files.size(); ++i) {
        hostkit::CacheEntry entry;
        // Ids and tracks count from 1: with the tag 0a1b2c3d, the second file gets the id
        // 0a1b2c3d-2 and track 2.
        entry.work_order_id = to_utf16(tag + "-" + std::to_string(i + 1));
        entry.track = static_cast<int32_t>(i + 1);
        entry.priority = kRequestPriority;
        entry.lifetime_count = kRequestLifetimeWeeks;
        entry.lifetime_unit = u"WEEKS";
        entry.generator_name = to_utf16(name);
        entry.generator_version = to_utf16(version);
        entry.parameters = to_utf16(options.parameters);
        list.entries.push_back(std::move(entry));
    }
    disc.cache = std::move(list);
    state.discs.push_back(std::move(disc));

    if (uint32_t code = hostkit::host_state_save(state, options.state.c_str()); code != 0) {
        std::fprintf(stderr, "wom-host: cannot write %s: %s\n", options.state.c_str(),
                     code_text(code).text);
        return kExitFailed;
    }
    std::printf("%s: disc disc-%s, %zu track(s), generator %s %s\n", options.state.c_str(),
                tag.c_str(), options.files.size(), name.c_str(), version.c_str());
    return kExitOk;
}
