// wom-host: a command-line host for the work order manager. It loads the module the way a media
// player does, keeps its host state in a small XML file and feeds audio files as CD tracks.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <new>

#include "commands.h"
#include "default_paths.h"
#include "module_library.h"
#include "platform/memory.h"
#include "wom_version.h"

namespace {

// wom-host's own version and the module's, which is a separate library and may be another build.
std::string version_text() {
    std::string text = "wom-host " WOM_VERSION "\n";
    const std::string path = default_module_path();
    std::string error;
    // Load also fetches the module's tables, so a library that opens but lacks one of them is
    // reported as not loaded too, with the reason. The module is unloaded again when this function
    // returns.
    std::unique_ptr<ModuleLibrary> module = ModuleLibrary::Load(path, &error);
    if (!module) {
        return text + "module: not loaded (" + error + ")";
    }
    // Symbolic links are resolved so that the text names the real file. On failure canonical gives
    // an empty path here instead of throwing, and the path as it was looked up is printed.
    std::error_code ignored;
    const std::filesystem::path file = std::filesystem::canonical(path, ignored);
    return text + "module " + (file.empty() ? path : file.string()) + ": tables version " +
           module->version();
}

// One line for a command line that cannot be used, naming the help that says more.
int usage_error(const CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
    std::string command = "wom-host";
    // Commands recognised before the error are appended, so a bad option after run points to
    // "wom-host run --help", and an error before any command to "wom-host --help".
    for (const CLI::App* sub : app.get_subcommands()) {
        command += " " + sub->get_name();
    }
    std::string message = error.what();
    // With no command recognised, a first argument that is not an option is taken for a mistyped
    // command, and the parser's own message gives way: "wom-host rnu" is answered with "unknown
    // command rnu (init, run or check-plugin)".
    if (app.get_subcommands().empty() && argc > 1 && argv[1][0] != '-') {
        message = std::string("unknown command ") + argv[1] + " (init, run or check-plugin)";
    }
    // The help hint follows the message directly, so line feeds and full stops at its end go
    // first; line feeds left inside it then become blanks to keep the error on one line. "FILE is
    // required.\n" is printed as "FILE is required; see ...".
    while (!message.empty() && (message.back() == '\n' || message.back() == '.')) {
        message.pop_back();
    }
    for (char& c : message) {
        c = c == '\n' ? ' ' : c;
    }
    std::fprintf(stderr, "wom-host: %s; see %s --help\n", message.c_str(), command.c_str());
    return kExitUsage;
}

// Declares the three commands, parses the arguments, then starts the memory layer and runs the one
// command chosen. The options are bound by reference to init, run and check, so these must live
// until parse is done, and a member whose option is not given keeps the value it had before.
int run_command_line(int argc, char** argv) {
    CLI::App app{"wom-host: feeds audio files through the work order manager as CD tracks"};
    app.require_subcommand(1);
    // The function itself is passed, not its result, so the module is loaded for its version only
    // when --version is given.
    app.set_version_flag("--version", version_text,
                         "print wom-host's version and the module's, then exit");

    const std::string plugins = default_plugin_directory();
    InitOptions init;
    CLI::App* init_command = app.add_subcommand(
        "init",
        "Writes a host state with one disc whose tracks are FILE..., in order, and one "
        "fingerprint request per track for the generator.");
    // Positional arguments are filled in the order they are declared, and FILE takes as many as it
    // gets, so STATE must come first: "init s.xml a.flac b.flac" gives the state s.xml and two
    // files.
    init_command->add_option("STATE", init.state, "host state file to write")->required();
    init_command->add_option("FILE", init.files, "audio files, one track each")->required();
    init_command->add_option(
        "--plugin", init.plugin,
        "plug-in whose generator the requests name (default: " + plugins + "/zeltchromaprint.so)");
    init_command->add_option("--generator", init.generator, "generator name, instead");
    init_command->add_option("--generator-version", init.generator_version,
                             "generator version, instead");
    init_command->add_option("--parameters", init.parameters,
                             "the requests' parameter text, e.g. length=60");

    RunOptions run;
    // Both paths must be set before the options are declared below, since capture_default_str
    // copies the value of that moment into the help text.
    run.plugins = plugins;
    run.module = default_module_path();
    CLI::App* run_command = app.add_subcommand(
        "run",
        "Feeds FILE... as the tracks of the state's disc, waits for the uploads, says what "
        "became of each track and writes the state back. The module runs with its log on "
        "(in the plug-in directory). Ctrl-C stops feeding and waits for the uploads under "
        "way (at most --wait); a second Ctrl-C ends at once. Exit status 0 only when every "
        "track was uploaded.");
    run_command->add_option("STATE", run.state, "host state file, read and written back")
        ->required();
    run_command
        ->add_option("FILE", run.files,
                     "audio files, one track each: whatever FFmpeg reads (WAV, FLAC, MP3, Ogg "
                     "Vorbis, Opus, AAC/M4A, AIFF, ALAC, WavPack, ...)")
        ->required();
    run_command->add_option("--plugins", run.plugins, "plug-in directory ($WOM_PLUGINS)")
        ->capture_default_str();
    run_command->add_option("--module", run.module, "the module library ($WOM_MODULE)")
        ->capture_default_str();
    run_command->add_option("--disc", run.disc, "disc key (default: the state's first disc)");
    // Zero is accepted here, whereas check-plugin's --seconds must be above zero.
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
    check_command->add_option("--seconds", check.seconds, "seconds of audio to feed")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);

    // Requests for help or the version arrive as exceptions derived from ParseError, so their
    // handlers must stay ahead of the general one, or --help would end as a usage error. For them
    // app.exit prints the text asked for and returns 0.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& asked) {
        return app.exit(asked);
    } catch (const CLI::CallForAllHelp& asked) {
        return app.exit(asked);
    } catch (const CLI::CallForVersion& asked) {
        return app.exit(asked);
    } catch (const CLI::ParseError& error) {
        return usage_error(app, error, argc, argv);
    }
    // wom-host's own XML and text work runs on the project's memory layer; the module has its
    // own copy of the layers.
    if (plat_mem_init() != 0) {
        std::fprintf(stderr, "wom-host: cannot start the memory layer\n");
        return kExitFailed;
    }
    // require_subcommand(1) lets parse succeed only with exactly one command, which is why
    // check-plugin needs no test of its own after these two. A fourth command would need its own
    // branch before the last return.
    if (*init_command) {
        return run_init(init);
    }
    if (*run_command) {
        return run_tracks(run);
    }
    return run_check_plugin(check);
}

}  // namespace

int main(int argc, char** argv) {
    // Whatever a command could not go on with ends as one line, not in std::terminate.
    try {
        return run_command_line(argc, argv);
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so this handler has to stay ahead of the next one
        // to keep its own message.
        std::fprintf(stderr, "wom-host: stopped: out of memory\n");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "wom-host: stopped: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "wom-host: stopped by an unexpected error\n");
    }
    // Reached only from the handlers above; otherwise the command's own status has been returned.
    return kExitFailed;
}
