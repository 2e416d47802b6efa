/*
 * Runs the plug-in check and prints one line per check in the order they were recorded, then
 * either the refusal or the fingerprint XML; the exit status follows from whether the report
 * passed.
 */
#include <cstdio>

#include "commands.h"
#include "plugin_check.h"

int run_check_plugin(const CheckOptions& options) {
    PluginReport report = check_plugin(options.plugin, options.parameters, options.seconds);
    for (const PluginCheck& check : report.checks) {
        std::printf("%-4s %s", check.passed ? "ok" : "FAIL", check.name.c_str());
        if (!check.detail.empty()) {
            std::printf(": %s", check.detail.c_str());
        }
        std::printf("\n");
    }
    if (!report.passed()) {
        std::printf("%s: refused\n", options.plugin.c_str());
        return kExitFailed;
    }
    std::printf("fingerprint XML:\n%s\n", report.fingerprint_xml.c_str());
    return kExitOk;
}
