// wom-host: a command-line host for the work order manager. It loads the module the way a media
// player does, keeps its host state in a small XML file and feeds audio files as CD tracks.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>

#include "commands.h"
#include "module_library.h"
#include "platform/memory.h"

// An empty WOM_PLUGINS counts as unset and gives the directory compiled in.
std::string default_plugin_directory() {
    if (const char* path = std::getenv("WOM_PLUGINS"); path != nullptr && path[0] != 0) {
        return path;
    }
    return WOM_HOST_DEFAULT_PLUGINS;
}

// Binds each subcommand's options to its own struct, parses, starts the memory layer and only then
// runs the chosen command, whose return value becomes the exit status.
int main(int argc, char** argv) {
    CLI::App app{"wom-host: feeds audio files through the work order manager as CD tracks"};
    // Exactly one subcommand must be given; the last return of main relies on this.
    app.require_subcommand(1);

    // CLI11 keeps references to these fields and writes them during parse, so the option structs
    // must stay alive and in place until then.
    InitOptions init;
    CLI::App* init_command = app.add_subcommand(
        "init",
        "Writes a host state with one disc whose tracks are FILE..., in order, and one "
        "fingerprint request per track for the generator.");
    // Positionals fill in the order they are added: the first word goes to STATE and the following
    // ones to FILE, which is a vector and takes many. Swapping the two would change the command
    // line.
    init_command->add_option("STATE", init.state, "host state file to write")->required();
    init_command->add_option("FILE", init.files, "audio files, one track each")->required();
    init_command->add_option("--plugin", init.plugin,
                             "plug-in whose generator the requests name (default: "
                             "zeltchromaprint.so in the default plug-in directory)");
    // When this and --generator-version are both given, run_init loads no plug-in at all.
    init_command->add_option("--generator", init.generator, "generator name, instead");
    init_command->add_option("--generator-version", init.generator_version,
                             "generator version, instead");
    init_command->add_option("--parameters", init.parameters,
                             "the requests' parameter text, e.g. length=60");

    RunOptions run;
    // The defaults go in before the options are declared, because capture_default_str copies the
    // current value into the help text. They stay in force when the option is absent.
    run.plugins = default_plugin_directory();
    run.module = default_module_path();
    CLI::App* run_command = app.add_subcommand(
        "run",
        "Feeds FILE... as the tracks of the state's disc, waits for the uploads and "
        "writes the state back. The module runs with its log on (in the plug-in "
        "directory), which is where wom-host reads what became of each upload. Exit "
        "status 0 only when every track was submitted.");
    run_command->add_option("STATE", run.state, "host state file, read and written back")
        ->required();
    run_command->add_option("FILE", run.files, "audio files (WAV, FLAC, Ogg), one track each")
        ->required();
    run_command->add_option("--plugins", run.plugins, "plug-in directory")->capture_default_str();
    run_command->add_option("--module", run.module, "the module library ($WOM_MODULE)")
        ->capture_default_str();
    run_command->add_option("--disc", run.disc, "disc key (default: the state's first disc)");
    // Zero is accepted as a wait, while a negative number is a usage error.
    run_command
        ->add_option("--wait", run.wait_seconds,
                     "seconds to wait for the uploads before shutting down")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    run_command->add_flag("--json", run.json, "print what was done as JSON");
    run_command->add_flag("--offline", run.offline,
                          "set the host's stay-offline switch for this run: the module makes no "
                          "work and uploads nothing (the state keeps its own setting)");

    CheckOptions check;
    CLI::App* check_command =
        app.add_subcommand("check-plugin",
                           "Loads a plug-in the way the manager does, reports each check, then "
                           "feeds a generator generated audio and prints its fingerprint XML.");
    check_command->add_option("FILE", check.plugin, "plug-in library (zelt*.so)")->required();
    check_command->add_option("--parameters", check.parameters, "the generator's parameter text");
    // Zero is refused here, unlike for --wait, since the check needs some audio to feed.
    check_command->add_option("--seconds", check.seconds, "seconds of audio to feed")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 reports --help by an exception too, with exit code 0, which must stay a success.
        // Its various error codes are all folded into kExitUsage.
        return app.exit(error) == 0 ? kExitOk : kExitUsage;
    }
    // wom-host's own XML and text work runs on the project's memory layer; the module has its
    // own copy of the layers.
    if (plat_mem_init() != 0) {
        std::fprintf(stderr, "wom-host: cannot start the memory layer\n");
        return kExitFailed;
    }
    // A subcommand tests true once it has been parsed.
    if (*init_command) {
        return run_init(init);
    }
    if (*run_command) {
        return run_tracks(run);
    }
    // Neither init nor run was chosen, so the required subcommand can only be check-plugin.
    return run_check_plugin(check);
}
